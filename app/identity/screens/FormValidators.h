#pragma once
// The validators of the auth forms; each answers the localisation key of its message, or none
// when the text passes.

#include <QString>
#include <optional>

namespace brevlin {

std::optional<QString> emailFieldValidator(const QString &text);
std::optional<QString> passwordRequiredValidator(const QString &text);
std::optional<QString> passwordRuleValidator(const QString &text);
std::optional<QString> confirmPasswordValidator(const QString &text, const QString &password);

}  // namespace brevlin
