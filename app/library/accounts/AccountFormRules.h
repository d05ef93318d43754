#pragma once
// The rules that turn what the user typed into the account form into one AccountFormInput, or
// into the first error key to show; and the small lookups the save flow uses. Pure functions:
// texts are trimmed before any test and a text that does not parse as a URL is an ordinary
// refusal.
//
// Portals: a portal login (a MAC address as username, no password, a portal-looking URL) is taken
// in the separate fields as well as in the single URL field whenever portals are enabled, so a
// portal account can be edited and portals can be added when the playlist mode is hidden.
#include "app/library/accounts/AccountEnums.h"
#include "app/library/accounts/AccountUseCases.h"
#include <optional>
#include <vector>

namespace brevlin {

struct AccountFormInput {
    std::optional<QString> name;
    QString username;
    QString password;
    QString serverUrl;
    AccountSourceType sourceType = AccountSourceType::xtream;
    bool operator==(const AccountFormInput &) const = default;
};

struct XtreamLinkParts {
    QString serverUrl;
    QString username;
    QString password;
    bool operator==(const XtreamLinkParts &) const = default;
};

// Exactly one of the two is set.
struct FormOutcome {
    std::optional<QString> errorKey;
    std::optional<AccountFormInput> input;
    static FormOutcome error(QString key) { return {std::move(key), std::nullopt}; }
    static FormOutcome of(AccountFormInput input) { return {std::nullopt, std::move(input)}; }
    bool operator==(const FormOutcome &) const = default;
};

// The five text inputs of the form and what decides how they are read.
struct FormFields {
    QString name, username, password, serverUrl, playlistUrl;
    AccountInputMode mode = AccountInputMode::manual;
    std::optional<IptvAccount> editing;
    bool portalsEnabled = true;
};

bool isServerUrlValid(const QString &text);
bool isWebUrl(const QString &text);
std::optional<XtreamLinkParts> parseXtreamLink(const QString &text);
FormOutcome parsePlaylistModeInput(const QString &url, const QString &name, bool portalsEnabled);
FormOutcome parseEditedPlaylistInput(const QString &url, const QString &name);
FormOutcome validateManualFields(const FormFields &fields);
FormOutcome collectFormInput(const FormFields &fields);

// The message key for a failed endpoint check: the failure's own key when it is one the form
// knows, else "message_account_save_failed".
QString endpointErrorMessageKey(const std::optional<QString> &failureMessage);

std::optional<IptvAccount> findAccountByLogin(const AccountList &accounts, const QString &serverUrl, const QString &username);
std::optional<IptvAccount> findAccountById(const AccountList &accounts, const QString &id);

// The active account of a shown list: the latest lastUsedAt, the earlier entry on a tie.
std::optional<QString> activeAccountId(const AccountList &accounts);

}  // namespace brevlin
