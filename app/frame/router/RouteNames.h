/*
 * Holds the route names as shared constants, so that the route table, the screen bindings and the
 * sign-out rules compare the same strings. The router strips a leading "/" before its lookup, so
 * "/search" finds search. A new name also needs a row in the route table, or navigating to it
 * fails as unknown.
 */
#pragma once
// The names of the program's routes, as the navigator knows them (no leading "/").

#include <QString>

namespace brevlin::routes {

inline const QString login = QStringLiteral("login");
inline const QString signup = QStringLiteral("signup");
// The sign-out listener leaves this page and deleteAccount in place, so renaming either constant
// must keep that check in step.
inline const QString forgotPassword = QStringLiteral("forgot-password");
inline const QString accountManagement = QStringLiteral("account-management");
inline const QString addAccount = QStringLiteral("add-account");
inline const QString home = QStringLiteral("home");
inline const QString contentDetail = QStringLiteral("content-detail");
inline const QString search = QStringLiteral("search");
inline const QString favorites = QStringLiteral("favorites");
inline const QString tvSettings = QStringLiteral("tv-settings");
inline const QString tvLanguage = QStringLiteral("tv-language");
inline const QString categoryVisibility = QStringLiteral("category-visibility");
inline const QString changePassword = QStringLiteral("change-password");
inline const QString deleteAccount = QStringLiteral("delete-account");
inline const QString support = QStringLiteral("support");
inline const QString supportThread = QStringLiteral("support-thread");
inline const QString supportTicketCreate = QStringLiteral("support-ticket-create");
inline const QString approveTvLogin = QStringLiteral("approve-tv-login");
inline const QString deviceLimit = QStringLiteral("device-limit");
inline const QString appGate = QStringLiteral("app-gate");
inline const QString player = QStringLiteral("player");

}  // namespace brevlin::routes
