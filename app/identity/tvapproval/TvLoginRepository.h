#pragma once
// Approving or rejecting a TV's sign-in: the remote procedures "tv_login_approve" and
// "tv_login_deny" take the canonical code {"p_user_code": "XXXX-XXXX"} and answer one text, the
// code's status after the call or "not_found". The data source makes the call; the repository
// reads the answer into a TvLoginStatus ("not_found" is the failure "Code not found"; a text that
// names no status reads as expired) and logs and returns every failed call. UI thread only.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Json.h"
#include "app/core/Result.h"
#include "app/identity/IdentityEnums.h"

#include <functional>
#include <memory>

namespace brevlin {

class BackendClient;

class TvLoginDataSource {
public:
    using ClientGetter = std::function<std::shared_ptr<BackendClient>()>;
    TvLoginDataSource(ClientGetter client, std::shared_ptr<const AppLogger> logger)
        : m_client(std::move(client)), m_logger(std::move(logger)) {}
    virtual ~TvLoginDataSource() = default;

    // The answer text; a failure carries the error's own message.
    virtual QCoro::Task<Result<QString>> call(QString procedure, QString code);

protected:
    TvLoginDataSource() = default;

private:
    ClientGetter m_client;
    std::shared_ptr<const AppLogger> m_logger;
};

class TvLoginRepository {
public:
    TvLoginRepository(std::shared_ptr<TvLoginDataSource> source, std::shared_ptr<const AppLogger> logger)
        : m_source(std::move(source)), m_logger(std::move(logger)) {}
    virtual ~TvLoginRepository() = default;

    virtual QCoro::Task<Result<TvLoginStatus>> approve(QString code);
    virtual QCoro::Task<Result<TvLoginStatus>> deny(QString code);

protected:
    TvLoginRepository() = default;

private:
    QCoro::Task<Result<TvLoginStatus>> decide(QString procedure, QString code, QString context);
    std::shared_ptr<TvLoginDataSource> m_source;
    std::shared_ptr<const AppLogger> m_logger;
};

// The status whose wire text is the answer; expired for any other text.
TvLoginStatus tvLoginStatusFromAnswer(const QString &answer);

}  // namespace brevlin
