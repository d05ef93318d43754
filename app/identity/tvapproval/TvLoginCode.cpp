/*
 * Brings typed, scanned and linked sign-in codes to one canonical form. The parser trims and
 * upper-cases its input before the normaliser checks it, and the formatter only shapes what is
 * being typed, so a partial code is a valid result there but not in the other two.
 */
#include "app/identity/tvapproval/TvLoginCode.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace brevlin {

// Expects upper case: "ABCD1234" and "ABCD-1234" both give "ABCD-1234", while "abcd1234" gives
// none.
std::optional<QString> normalizeTvLoginCode(const QString &text) {
    static const QRegularExpression bare(QStringLiteral("^[A-Z0-9]{8}$"));
    static const QRegularExpression canonical(QStringLiteral("^[A-Z0-9]{4}-[A-Z0-9]{4}$"));
    QString plain = text;
    plain.remove(QLatin1Char('-'));
    if (!bare.match(plain).hasMatch()) return std::nullopt;
    const QString code = plain.left(4) + QLatin1Char('-') + plain.mid(4);
    if (!canonical.match(code).hasMatch()) return std::nullopt;
    return code;
}

std::optional<QString> parseTvLoginPayload(const QString &text) {
    const QString trimmed = text.trimmed();
    // The bare code is tried first; only a text that isn't one is read as a link.
    if (auto code = normalizeTvLoginCode(trimmed.toUpper())) return code;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("brevlin")) return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("code"))) return std::nullopt;
    return normalizeTvLoginCode(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).trimmed().toUpper());
}

QString formatTvLoginCodeInput(const QString &text) {
    QString kept;
    for (const QChar c : text.toUpper()) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) kept += c;
        if (kept.size() == 8) break;
    }
    // The hyphen needs a fifth character: "ab12c" becomes "AB12-C", but "AB12-" goes back to
    // "AB12", so the user can delete past it.
    if (kept.size() > 4) kept.insert(4, QLatin1Char('-'));
    return kept;
}

}  // namespace brevlin
