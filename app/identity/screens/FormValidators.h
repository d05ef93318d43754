#pragma once
// The validators of the auth forms; each answers the localisation key of its message, or none
// when the text passes.

#include <QString>
#include <QVariantMap>
#include <initializer_list>
#include <optional>
#include <utility>

namespace brevlin {

std::optional<QString> emailFieldValidator(const QString &text);
std::optional<QString> passwordRequiredValidator(const QString &text);
std::optional<QString> passwordRuleValidator(const QString &text);
std::optional<QString> confirmPasswordValidator(const QString &text, const QString &password);
// Blank after trimming: "error_verification_code_required".
std::optional<QString> verificationCodeValidator(const QString &text);
// The digits of `text`, at most 6: what the compact code fields keep of what is typed.
QString codeDigits(const QString &text);
// The form's field errors by field name (a field that passed has none); true when all passed.
bool collectFieldErrors(QVariantMap &errors,
                        std::initializer_list<std::pair<const char *, std::optional<QString>>> fields);

}  // namespace brevlin
