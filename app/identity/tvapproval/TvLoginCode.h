#pragma once
// The rules of a TV's sign-in code: eight characters from A-Z and 0-9, held and sent only in
// the canonical form "XXXX-XXXX". A QR code may carry the bare code (either case, with or without
// the hyphen, blanks around it) or a "brevlin:" link with the code as its "code" query parameter;
// any other link is refused.

#include <QString>
#include <optional>

namespace brevlin {

std::optional<QString> normalizeTvLoginCode(const QString &text);
std::optional<QString> parseTvLoginPayload(const QString &text);

// The manual code field's formatter, applied to every edit: upper case, only A-Z and 0-9, at
// most eight, a hyphen after the fourth when more follow. The field puts the caret at the end.
QString formatTvLoginCodeInput(const QString &text);

}  // namespace brevlin
