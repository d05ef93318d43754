/*
 * Turns a failed check of typed text into a localisation key, testing for emptiness first so that
 * a blank field is reported as missing before its content is judged. collectFieldErrors then
 * gathers the answers into one map by field name, and an empty map means the form may go on.
 */
#include "app/identity/screens/FormValidators.h"

namespace brevlin {

std::optional<QString> emailFieldValidator(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("error_email_required");
    if (!t.contains(QLatin1Char('@'))) return QStringLiteral("error_email_invalid");
    return std::nullopt;
}

std::optional<QString> passwordRequiredValidator(const QString &text) {
    if (text.isEmpty()) return QStringLiteral("error_password_required");
    return std::nullopt;
}

std::optional<QString> passwordRuleValidator(const QString &text) {
    if (text.isEmpty()) return QStringLiteral("error_password_required");
    // QString::size counts UTF-16 units and nothing is trimmed here, so spaces count: "12345" is
    // too short, "123456" passes.
    if (text.size() < 6) return QStringLiteral("error_password_too_short");
    return std::nullopt;
}

std::optional<QString> confirmPasswordValidator(const QString &text, const QString &password) {
    if (text.isEmpty()) return QStringLiteral("error_confirm_password_required");
    if (text != password) return QStringLiteral("error_passwords_do_not_match");
    return std::nullopt;
}

std::optional<QString> verificationCodeValidator(const QString &text) {
    if (text.trimmed().isEmpty()) return QStringLiteral("error_verification_code_required");
    return std::nullopt;
}

QString codeDigits(const QString &text) {
    QString out;
    // ASCII digits alone count, and those after the sixth are dropped: "12a 34-567" gives
    // "123456".
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && out.size() < 6) out += c;
    return out;
}

bool collectFieldErrors(QVariantMap &errors,
                        std::initializer_list<std::pair<const char *, std::optional<QString>>> fields) {
    // Errors of an earlier submit must go first, or a field since corrected would still make the
    // form fail.
    errors.clear();
    for (const auto &[name, error] : fields)
        if (error) errors.insert(QString::fromLatin1(name), *error);
    return errors.isEmpty();
}

}  // namespace brevlin
