/*
 * Sends the user's decision on a TV code to the backend and reads the reply. Both decisions run
 * through decide(), which differs only in procedure name and error text; the data source below it
 * turns a missing client, a failed call or a reply of the wrong type into a failure.
 */
#include "app/identity/tvapproval/TvLoginRepository.h"

#include "platform/backend/BackendClient.h"

namespace brevlin {

QCoro::Task<Result<QString>> TvLoginDataSource::call(QString procedure, QString code) {
    // The local pointer keeps the client alive until the call returns.
    auto client = m_client ? m_client() : nullptr;
    if (!client) co_return resultFailure(QStringLiteral("The backend is not available"));
    Json params{{"p_user_code", toStd(code)}};
    auto answer = co_await client->rpc(procedure, std::move(params));
    if (!answer) co_return resultFailure(answer.failure().describe());
    if (!answer.value().is_string()) co_return resultFailure(procedure + QStringLiteral(" answered something other than a text"));
    co_return resultSuccess(fromStd(answer.value().get<std::string>()));
}

TvLoginStatus tvLoginStatusFromAnswer(const QString &answer) {
    return fromName<TvLoginStatus>(answer).value_or(TvLoginStatus::expired);
}

QCoro::Task<Result<TvLoginStatus>> TvLoginRepository::approve(QString code) {
    return decide(QStringLiteral("tv_login_approve"), std::move(code), QStringLiteral("Failed to approve TV sign-in"));
}

QCoro::Task<Result<TvLoginStatus>> TvLoginRepository::deny(QString code) {
    return decide(QStringLiteral("tv_login_deny"), std::move(code), QStringLiteral("Failed to reject TV sign-in"));
}

QCoro::Task<Result<TvLoginStatus>> TvLoginRepository::decide(QString procedure, QString code, QString context) {
    // Local copies, so that nothing after the await depends on the repository still existing.
    auto source = m_source;
    auto logger = m_logger;
    auto answer = co_await source->call(procedure, code);
    if (!answer) {
        logger->logError(context + QStringLiteral(": ") + answer.failure().message, QStringLiteral("TvLoginRepository"));
        // A failure without a message of its own shows the context, so the caller never gets an
        // empty text.
        const QString message = answer.failure().message.isEmpty() ? context : answer.failure().message;
        co_return resultFailure(message);
    }
    // Must come before the status mapping, which would read this answer as expired.
    if (answer.value() == QLatin1String("not_found")) co_return resultFailure(QStringLiteral("Code not found"));
    co_return resultSuccess(tvLoginStatusFromAnswer(answer.value()));
}

}  // namespace brevlin
