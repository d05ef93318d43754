/*
 * Reads and changes the signed-in user's account rows through the backend client, by remote
 * procedure for listing, creating and updating, and by direct table query for the last-used time
 * and deletion. Each operation asks the getter for the client, stops if there is no client or
 * user, sends one request and turns the answer into a result. Failures after that point pass
 * through fail(), which logs them and builds the error for the caller. Nothing is cached here
 * between calls.
 */
#include "app/library/accounts/CloudAccountsSource.h"

#include "app/core/Json.h"

namespace brevlin {

namespace {

const QString kNotAuthenticated = QStringLiteral("User not authenticated");

// Json strings are given UTF-8 std::string values, which toStdString() produces, so names outside
// ASCII keep their characters.
std::string std8(const QString &s) { return s.toStdString(); }

}  // namespace

CloudAccountsSource::CloudAccountsSource(ClientGetter client, std::shared_ptr<const AppLogger> logger,
                                         std::shared_ptr<Clock> clock)
    : m_client(std::move(client)), m_logger(std::move(logger)), m_clock(std::move(clock)) {}

// The same cause goes into two texts. With the cause "timeout", fetchAccounts logs its log text
// followed by "timeout" and returns an error made from "Failed to fetch accounts: timeout".
ApiError CloudAccountsSource::fail(const QString &logText, const QString &failureText, const QString &error) const {
    m_logger->logError(logText + error, kTag);
    return ApiError::fromText(failureText + error);
}

QCoro::Task<ApiResult<std::vector<AccountRow>>> CloudAccountsSource::fetchAccounts() {
    // The getter is called anew for every operation, and the local shared pointer keeps that
    // client alive while the coroutine is suspended in the request.
    auto client = m_client();
    // A missing client and a missing user give the same failure. It does not go through fail(), so
    // being signed out leaves no error in the log.
    if (!client || !client->currentUser()) co_return ApiResult<std::vector<AccountRow>>::failure(ApiError::fromText(kNotAuthenticated));
    const QString logText = QStringLiteral("❌ Error fetching accounts from Supabase: ");
    const QString failText = QStringLiteral("Failed to fetch accounts: ");
    auto answer = co_await client->rpc(QStringLiteral("get_my_accounts"));
    if (!answer) co_return ApiResult<std::vector<AccountRow>>::failure(fail(logText, failText, answer.failure().describe()));
    if (!answer.value().is_array())
        co_return ApiResult<std::vector<AccountRow>>::failure(fail(logText, failText, QStringLiteral("the answer is not a list")));
    std::vector<AccountRow> rows;
    // One row that cannot be read fails the whole fetch: if the third of five is malformed, the
    // two already parsed are discarded. A caller therefore gets the complete list or an error, and
    // cannot mistake a partial list for a full one. An empty array is a success with no rows.
    for (const Json &element : answer.value()) {
        auto row = AccountRow::fromJson(element);
        if (!row) co_return ApiResult<std::vector<AccountRow>>::failure(fail(logText, failText, row.failure().message));
        rows.push_back(std::move(row).value());
    }
    co_return ApiResult<std::vector<AccountRow>>::success(std::move(rows));
}

QCoro::Task<ApiResult<Unit>> CloudAccountsSource::createAccount(AccountRow row) {
    auto client = m_client();
    if (!client || !client->currentUser()) co_return ApiResult<Unit>::failure(ApiError::fromText(kNotAuthenticated));
    // The row's id is not sent, and success carries no row, so a caller that needs the stored
    // account has to fetch it.
    Json params{{"p_name", std8(row.name)},
                {"p_username", std8(row.username)},
                {"p_password", std8(row.password)},
                {"p_url", std8(row.url)},
                {"p_source_type", std8(toName(row.sourceType))}};
    auto answer = co_await client->rpc(QStringLiteral("create_account"), std::move(params));
    if (!answer)
        co_return ApiResult<Unit>::failure(fail(QStringLiteral("❌ Error saving account to Supabase: "),
                                                QStringLiteral("Failed to save account: "), answer.failure().describe()));
    co_return ApiResult<Unit>::success(Unit{});
}

QCoro::Task<ApiResult<AccountRow>> CloudAccountsSource::updateAccount(AccountRow row) {
    auto client = m_client();
    if (!client || !client->currentUser()) co_return ApiResult<AccountRow>::failure(ApiError::fromText(kNotAuthenticated));
    const QString logText = QStringLiteral("❌ Error updating account in Supabase: ");
    const QString failText = QStringLiteral("Failed to update account: ");
    // The source type is not among the parameters, unlike in createAccount: a changed sourceType
    // in the given row is not sent.
    Json params{{"p_id", std8(row.id)},
                {"p_name", std8(row.name)},
                {"p_username", std8(row.username)},
                {"p_password", std8(row.password)},
                {"p_url", std8(row.url)}};
    auto answer = co_await client->rpc(QStringLiteral("update_account"), std::move(params));
    if (!answer) co_return ApiResult<AccountRow>::failure(fail(logText, failText, answer.failure().describe()));
    const Json &list = answer.value();
    // The order of the tests matters: front() may be called only on a list that is not empty. Only
    // the first element is used, and it becomes the returned row in place of the one passed in.
    if (!list.is_array() || list.empty() || !list.front().is_object())
        co_return ApiResult<AccountRow>::failure(fail(logText, failText, QStringLiteral("the answer holds no updated row")));
    auto updated = AccountRow::fromJson(list.front());
    if (!updated) co_return ApiResult<AccountRow>::failure(fail(logText, failText, updated.failure().message));
    co_return ApiResult<AccountRow>::success(std::move(updated).value());
}

QCoro::Task<ApiResult<Unit>> CloudAccountsSource::touchLastUsed(QString accountId) {
    auto client = m_client();
    // The user is kept, not just tested, because the query below needs its id.
    const auto user = client ? client->currentUser() : std::nullopt;
    if (!user) co_return ApiResult<Unit>::failure(ApiError::fromText(kNotAuthenticated));
    const Json values{{"last_used_at", std8(m_clock->now().toUtc().toIso())}};
    // Both filters must match, so an id that belongs to another user selects no row.
    const TableQuery query =
        TableQuery::from(QStringLiteral("accounts")).update(values).eq(QStringLiteral("id"), accountId).eq(QStringLiteral("user_id"), user->id);
    // Only the failure of the request is tested; the content of the answer is not looked at, so
    // success does not tell whether a row matched.
    auto answer = co_await client->query(query);
    if (!answer)
        co_return ApiResult<Unit>::failure(fail(QStringLiteral("❌ Error updating account last used in Supabase: "),
                                                QStringLiteral("Failed to update account: "), answer.failure().describe()));
    co_return ApiResult<Unit>::success(Unit{});
}

QCoro::Task<ApiResult<Unit>> CloudAccountsSource::deleteAccount(QString accountId) {
    auto client = m_client();
    const auto user = client ? client->currentUser() : std::nullopt;
    if (!user) co_return ApiResult<Unit>::failure(ApiError::fromText(kNotAuthenticated));
    // The id filter limits the deletion to one account, and without it the query would cover all
    // of the user's rows. As in touchLastUsed, success means that the request was answered.
    const TableQuery query =
        TableQuery::from(QStringLiteral("accounts")).remove().eq(QStringLiteral("id"), accountId).eq(QStringLiteral("user_id"), user->id);
    auto answer = co_await client->query(query);
    if (!answer)
        co_return ApiResult<Unit>::failure(fail(QStringLiteral("❌ Error deleting account from Supabase: "),
                                                QStringLiteral("Failed to delete account: "), answer.failure().describe()));
    co_return ApiResult<Unit>::success(Unit{});
}

}  // namespace brevlin
