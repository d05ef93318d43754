#pragma once
// The signed-in user's accounts in the cloud: the remote procedures "get_my_accounts",
// "create_account" and "update_account" and the table "accounts". Every answer is a Result whose
// failure is an ApiError "Exception: <what failed>: <error>"; nothing throws. Without a signed-in
// user every operation fails with "Exception: User not authenticated" and sends nothing.
//
// Times sent to the backend are UTC ("...Z"): the column holds a time with zone, so a local time
// without offset would be read in the server's zone and move the active account on other devices.
#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/core/Result.h"
#include "app/records/IptvAccount.h"
#include "platform/backend/BackendClient.h"
#include <functional>
#include <memory>
#include <vector>

namespace brevlin {

class CloudAccountsSource {
public:
    static inline const QString kTag = QStringLiteral("CloudAccountsSource");
    using ClientGetter = std::function<std::shared_ptr<BackendClient>()>;

    CloudAccountsSource(ClientGetter client, std::shared_ptr<const AppLogger> logger,
                        std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<ApiResult<std::vector<AccountRow>>> fetchAccounts();
    QCoro::Task<ApiResult<Unit>> createAccount(AccountRow row);
    QCoro::Task<ApiResult<AccountRow>> updateAccount(AccountRow row);
    QCoro::Task<ApiResult<Unit>> touchLastUsed(QString accountId);
    QCoro::Task<ApiResult<Unit>> deleteAccount(QString accountId);

private:
    ApiError fail(const QString &logText, const QString &failureText, const QString &error) const;

    ClientGetter m_client;
    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace brevlin
