/*
 * Carries out the account form's work: loading, adding, changing, deleting and selecting accounts.
 * Saving and updating share one path: resolveCredentials checks the input, the account is stored,
 * and reloadAndVerify reads the list back and tests the account. Results reach the screen as whole
 * states through emitState. The methods are coroutines, so they copy what they need from m_state
 * before the first await, and they test a QPointer after awaits because the controller may be gone
 * by then.
 */
#include "app/library/accounts/AccountFormController.h"

#include <QPointer>

namespace brevlin {

namespace {

// None for an empty message, which lets callers skip the log line; the screen still gets its
// failed state.
std::optional<QString> formMessageOf(const Failure &f) {
    return f.message.isEmpty() ? std::nullopt : std::optional<QString>(f.message);
}

}  // namespace

AccountFormController::AccountFormController(AccountFormServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)) {}

// Once the controller is closed, m_state keeps its last value as well: nothing is stored and
// nothing is signalled. A state equal to the current one is dropped too.
void AccountFormController::emitState(AccountFormState state) {
    if (m_closed || state == m_state) return;
    m_state = std::move(state);
    emit stateChanged();
}

// The hook is optional; without it this finishes at once.
QCoro::Task<void> AccountFormController::clearCache(AccountCredentials credentials) {
    if (m_services.clearAccountCache) co_await m_services.clearAccountCache(std::move(credentials));
}

QCoro::Task<void> AccountFormController::loadAccountList() {
    QPointer self(this);
    emitState({AccountFormState::Kind::loading});
    auto listed = co_await m_services.loadAccounts->call();
    if (!self) co_return;
    if (listed) {
        emitState(AccountFormState::ready(listed.value(), false, std::nullopt));
        co_return;
    }
    if (auto m = formMessageOf(listed.failure())) logError(QStringLiteral("Load accounts error: ") + *m);
    emitState(AccountFormState::failed(QStringLiteral("message_account_load_failed"), {}, std::nullopt));
}

// Checks the input against its source and returns the credentials to store. When it returns none,
// either the failed state has already been emitted or the controller is gone, so callers just
// return. Save asks for an active line, update does not.
QCoro::Task<std::optional<AccountFormController::Resolution>> AccountFormController::resolveCredentials(
    AccountList accounts, std::optional<IptvAccount> editing, AccountFormInput input, bool requireActiveLine) {
    QPointer self(this);
    if (input.sourceType == AccountSourceType::m3u) {
        // A playlist has no login, so user name and password stay empty. Fetching its info proves
        // that it can be read and may supply the channel count for the success message.
        AccountCredentials credentials{QString(), QString(), input.serverUrl.trimmed(), AccountSourceType::m3u};
        auto info = co_await m_services.getServerInfo->call(credentials);
        if (!self) co_return std::nullopt;
        if (info) co_return Resolution{info.value().channelCount, credentials};
        logError(QStringLiteral("Playlist check failed: ") + info.failure().message);
        // An empty playlist gets its own message; every other failure is shown as unreachable.
        const bool empty = info.failure().message == QLatin1String("error_m3u_empty");
        emitState(AccountFormState::failed(empty ? QStringLiteral("error_m3u_empty") : QStringLiteral("error_m3u_unreachable"),
                                           accounts, editing));
        co_return std::nullopt;
    }
    const EndpointCheckParams check{input.serverUrl, input.username, input.password, requireActiveLine};
    auto resolved = co_await m_services.resolveSourceEndpoint->call(check);
    if (!self) co_return std::nullopt;
    if (resolved) co_return Resolution{std::nullopt, resolved.value()};
    const QString message = resolved.failure().message;
    logError(QStringLiteral("Endpoint resolve failed: ") + message);
    const QString expiredOn = QStringLiteral("error_endpoint_expired_on");
    // The blank is part of the test: "error_endpoint_expired_on X" yields the argument "X", while
    // the key with nothing after it falls through to the general mapping below.
    if (message.startsWith(expiredOn + QLatin1Char(' '))) {
        // The screen writes the date in the reader's language.
        AccountFormState failed = AccountFormState::failed(expiredOn, accounts, editing);
        failed.messageArgs.insert(QStringLiteral("expiry"), message.mid(expiredOn.size() + 1));
        emitState(std::move(failed));
        co_return std::nullopt;
    }
    emitState(AccountFormState::failed(endpointErrorMessageKey(message), accounts, editing));
    co_return std::nullopt;
}

QCoro::Task<void> AccountFormController::save(AccountFormInput input) {
    QPointer self(this);
    // Taken before the first emitState, so that each failure below can put back the same list and
    // the same edited account.
    const AccountList accounts = m_state.accounts;
    const auto editing = m_state.editing;
    emitState(AccountFormState::ready(accounts, true, editing));
    const auto resolution = co_await resolveCredentials(accounts, editing, input, true);
    // No message is needed here: resolveCredentials has already shown the reason.
    if (!self || !resolution) co_return;
    // A reference into a local of this coroutine, so it stays valid across the awaits below.
    const AccountCredentials &c = resolution->credentials;
    // A second account for the same server and login would only show the same catalogue twice.
    if (findAccountByLogin(accounts, c.serverUrl, c.username)) {
        // Said in the fields the source has: a playlist has no username, a portal a MAC address.
        QString key = QStringLiteral("message_account_duplicate");
        if (c.sourceType == AccountSourceType::m3u) key = QStringLiteral("message_account_duplicate_playlist");
        else if (c.sourceType == AccountSourceType::stalker) key = QStringLiteral("message_account_duplicate_portal");
        emitState(AccountFormState::failed(key, accounts, editing));
        co_return;
    }
    const NewAccountParams params{input.name, c.username, c.password, c.serverUrl, c.sourceType};
    auto added = co_await m_services.addAccount->call(params);
    if (!self) co_return;
    if (!added) {
        if (auto m = formMessageOf(added.failure())) logError(QStringLiteral("Save account error: ") + *m);
        emitState(AccountFormState::failed(QStringLiteral("message_account_save_failed"), accounts, editing));
        co_return;
    }
    const QString key = QStringLiteral("message_account_save_success");
    const QString countKey = QStringLiteral("message_account_save_success_channels");
    // No fallback account is given: the new one has to be found in the reloaded list by its login.
    co_await reloadAndVerify(key, countKey, resolution->channelCount, c.serverUrl, c.username, std::nullopt);
    if (!self) co_return;
    if (m_services.analytics)
        m_services.analytics(QStringLiteral("iptv_account_add"), Json{{"account_count", m_state.accounts.size()}});
}

QCoro::Task<void> AccountFormController::update(QString accountId, AccountFormInput input) {
    QPointer self(this);
    const AccountList accounts = m_state.accounts;
    const auto found = findAccountById(accounts, accountId);
    // An id that isn't in the current list fails here, before any check or store call is made.
    if (!found) {
        emitState(AccountFormState::failed(QStringLiteral("message_account_update_failed"), accounts, m_state.editing));
        co_return;
    }
    emitState(AccountFormState::ready(accounts, true, found));
    const auto resolution = co_await resolveCredentials(accounts, found, input, false);
    if (!self || !resolution) co_return;
    // A blank name keeps the old one: "  " leaves the account's name as it was, while " Home "
    // stores "Home".
    const QString name = input.name.value_or(QString()).trimmed();
    const IptvAccount updated = found->withCredentials(resolution->credentials).withName(name.isEmpty() ? found->name : name);
    auto edited = co_await m_services.editAccount->call(updated);
    if (!self) co_return;
    if (!edited) {
        if (auto m = formMessageOf(edited.failure())) logError(QStringLiteral("Update account error: ") + *m);
        emitState(AccountFormState::failed(QStringLiteral("message_account_update_failed"), accounts, found));
        co_return;
    }
    // Cleared only after the edit is stored, so a failed edit leaves the old cache in place. The
    // old credentials are used because the cached content was fetched with them.
    co_await clearCache(found->credentials);
    if (!self) co_return;
    // New credentials may point at a cache of their own. With an unchanged key this would only
    // clear the same cache a second time.
    if (resolution->credentials.accountKey() != found->credentials.accountKey()) co_await clearCache(resolution->credentials);
    if (!self) co_return;
    // Remembered so that the next selection of this account clears its cache once more before
    // using it.
    m_editedIds.insert(accountId);
    const QString key = QStringLiteral("message_account_update_success");
    const QString countKey = QStringLiteral("message_account_update_success_channels");
    co_await reloadAndVerify(key, countKey, resolution->channelCount, resolution->credentials.serverUrl,
                             resolution->credentials.username, updated);
}

// The common end of save and update. It reports success only after the list has been read again
// and the account, if there is one to test, has answered. The count picks the wording: 1200 gives
// countKey with "count" set to 1200, and none gives the plain key.
QCoro::Task<void> AccountFormController::reloadAndVerify(QString key, QString countKey, std::optional<qint64> count,
                                                         QString serverUrl, QString username, std::optional<IptvAccount> fallback) {
    QPointer self(this);
    auto listed = co_await m_services.loadAccounts->call();
    if (!self) co_return;
    if (!listed) {
        // The stored list is unknown at this point, so an empty one is shown rather than the
        // outdated one.
        emitState(AccountFormState::failed(QStringLiteral("message_account_reload_failed"), {}, std::nullopt));
        co_return;
    }
    const AccountList list = listed.value();
    auto target = findAccountByLogin(list, serverUrl, username);
    // After an update the edited account stands in when the list has no match. After a save there
    // is none, and the test is skipped.
    if (!target) target = fallback;
    if (target) {
        const bool verified = co_await verifyAccount(*target);
        if (!self) co_return;
        if (!verified) {
            // The account is already stored, so the new list goes along with the failure and the
            // account becomes the one being edited.
            emitState(AccountFormState::failed(QStringLiteral("message_account_content_failed"), list, target));
            co_return;
        }
    }
    if (count) emitState(AccountFormState::saved(list, countKey, {{QStringLiteral("count"), qlonglong(*count)}}));
    else emitState(AccountFormState::saved(list, key));
}

// Only whether the server answers counts; what it answers is not used. No state is emitted,
// because the caller chooses the message and the list to show with it.
QCoro::Task<bool> AccountFormController::verifyAccount(IptvAccount account) {
    auto info = co_await m_services.getServerInfo->call(account.credentials);
    if (info) co_return true;
    if (auto m = formMessageOf(info.failure())) logError(QStringLiteral("Account verification failed: ") + *m);
    co_return false;
}

QCoro::Task<void> AccountFormController::deleteAccountById(QString accountId) {
    QPointer self(this);
    const AccountList copy = m_state.kind == AccountFormState::Kind::ready ? m_state.accounts : AccountList{};
    // Looked up before the removal, since the credentials are needed afterwards to clear the
    // cache. An unknown id is still passed to the removal, but then there is no cache to clear.
    const auto found = findAccountById(m_state.accounts, accountId);
    auto removed = co_await m_services.removeAccount->call(accountId);
    if (!self) co_return;
    if (!removed) {
        if (auto m = formMessageOf(removed.failure())) logError(QStringLiteral("Delete account error: ") + *m);
        emitState(AccountFormState::failed(QStringLiteral("message_account_delete_failed"), copy, m_state.editing));
        co_return;
    }
    // Done only after the removal succeeded; after a failed one the account still needs its mark.
    m_editedIds.erase(accountId);
    if (found) co_await clearCache(found->credentials);
    if (!self) co_return;
    auto listed = co_await m_services.loadAccounts->call();
    if (!self) co_return;
    if (!listed) {
        emitState(AccountFormState::failed(QStringLiteral("message_account_reload_failed"), {}, std::nullopt));
        co_return;
    }
    // Emitted before the event so that, while the controller is open, the count comes from the
    // reloaded list: deleting one of three accounts sends 2.
    emitState(AccountFormState::saved(listed.value(), QStringLiteral("message_account_delete_success")));
    if (m_services.analytics)
        m_services.analytics(QStringLiteral("iptv_account_delete"), Json{{"account_count", m_state.accounts.size()}});
}

// A selection whose last-use stamp failed is not reported as done: the next start would pick
// another account as the active one, so the user sees the failure and stays on the page.
QCoro::Task<bool> AccountFormController::selectAccount(IptvAccount account) {
    QPointer self(this);
    const AccountList accounts = m_state.accounts;
    const auto editing = m_state.editing;
    emitState(AccountFormState::ready(accounts, true, editing));
    // erase returns how many ids it removed, so the cache is cleared on the first selection after
    // an edit and left alone on later ones. The mark is gone even if the test below fails.
    if (m_editedIds.erase(account.id)) co_await clearCache(account.credentials);
    if (!self) co_return false;
    // Tested before the stamp, so an account that doesn't answer is never marked as last used.
    const bool verified = co_await verifyAccount(account);
    if (!self) co_return false;
    if (!verified) {
        emitState(AccountFormState::failed(QStringLiteral("message_account_content_failed"), accounts, editing));
        co_return false;
    }
    auto marked = co_await m_services.markAccountUsed->call(account.id);
    if (!self) co_return false;
    if (!marked) {
        logError(QStringLiteral("Update last used error: ") + marked.failure().message);
        emitState(AccountFormState::failed(QStringLiteral("message_account_select_failed"), accounts, editing));
        co_return false;
    }
    // Reached only when both the test and the stamp succeeded, so failed selections are neither
    // recorded nor counted.
    if (m_services.recordSourceKind) m_services.recordSourceKind(toName(account.credentials.sourceType));
    if (m_services.analytics)
        m_services.analytics(QStringLiteral("iptv_account_select"), Json{{"account_count", accounts.size()}});
    // Ends the busy state set at the start and leaves no account being edited. The list is the one
    // copied at the start; it is not read again after the stamp.
    emitState(AccountFormState::ready(accounts, false, std::nullopt));
    co_return true;
}

}  // namespace brevlin
