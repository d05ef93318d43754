/*
 * Carries the device-limit calls from the use cases to the backend and back. The repository asks
 * the data source, whose two public calls differ only in procedure name and parameters and share
 * one coroutine for the preconditions, the remote call and the parsing. Failures travel back as
 * values: the data source keeps the detailed cause, and the repository logs it and passes on a
 * general message.
 */
#include "app/identity/devices/DeviceSessionRepository.h"

#include "app/core/FlavorConfig.h"
#include "app/frame/config/RemoteConfigRepository.h"
#include "platform/backend/BackendClient.h"

#include <stdexcept>

namespace brevlin::devices {

namespace {

using Response = DeviceSessionResult<DeviceAccessResponse>;

Response failed(QString message) { return Response::failure({{std::move(message)}, DeviceSessionErrorKind::call}); }

// The build flavour's platform name ("desktop" here); FlavorConfig's own error before start-up.
std::optional<QString> platformName(QString *error) {
    // The logic_error is caught here so that a call made before start-up ends as an ordinary
    // failure instead of an exception leaving the coroutine.
    try {
        return toName(FlavorConfig::instance().flavor());
    } catch (const std::logic_error &e) {
        *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

}  // namespace

QCoro::Task<Response> DeviceSessionDataSource::checkDeviceAccess(bool playing) {
    return call(QStringLiteral("report_watch_heartbeat"), [playing](const QString &deviceId, const QString &platform) {
        return Json{{"p_device_id", toStd(deviceId)}, {"p_platform", toStd(platform)}, {"p_playing", playing},
                    {"p_os", toStd(operatingSystemName())}};
    });
}

QCoro::Task<Response> DeviceSessionDataSource::endDeviceSession(QString targetDeviceId) {
    // The target id is captured by value because this function has long returned its task when the
    // lambda runs, after the wait for the installation's id.
    return call(QStringLiteral("end_device_session"), [targetDeviceId](const QString &deviceId, const QString &platform) {
        return Json{{"p_device_id", toStd(deviceId)}, {"p_platform", toStd(platform)}, {"p_target_device_id", toStd(targetDeviceId)},
                    {"p_os", toStd(operatingSystemName())}};
    });
}

QCoro::Task<Response> DeviceSessionDataSource::call(QString procedure, ParamsFor paramsFor) {
    // The client is fetched anew for each call, and the local shared pointer keeps that one alive
    // until its reply is in. No getter, no client and no session all count as not signed in.
    auto client = m_client ? m_client() : nullptr;
    if (!client || !client->currentSession()) co_return Response::failure(DeviceSessionError::signInRequired());
    QString error;
    const auto platform = platformName(&error);
    if (!platform) co_return failed(error);
    // Copied into the coroutine frame, so that nothing after the first co_await reads a member and
    // the call can finish even if the data source is destroyed meanwhile.
    auto deviceIds = m_deviceIds;
    auto clock = m_clock;
    const auto deviceId = co_await deviceIds->getDeviceId();
    if (!deviceId) co_return failed(deviceId.failure().message);
    // The parameters can only be built now, since the device id came from the asynchronous step
    // above.
    Json params = paramsFor(deviceId.value(), *platform);
    const auto answer = co_await client->rpc(procedure, std::move(params));
    if (!answer) co_return failed(answer.failure().describe());
    // The heartbeat wraps the verdict in "device"; an end request answers the verdict itself.
    auto verdict = procedure == QLatin1String("report_watch_heartbeat") ? parseHeartbeatReply(answer.value(), clock->now())
                                                                        : parseDeviceVerdict(answer.value(), clock->now());
    if (!verdict) co_return Response::failure(verdict.failure());
    co_return Response::success(DeviceAccessResponse{std::move(verdict).value()});
}

// The log line gets the context and the detailed cause, for example "Failed to end device session:
// Sign-in required", while the caller gets only the context. A missing sign-in is the exception,
// with a message of its own that tells the user what to do.
Result<DeviceAccessResult> DeviceSessionRepository::unwrap(const Response &answer, const QString &context) const {
    if (answer) return Result<DeviceAccessResult>::success(answer.value().result);
    m_logger->logError(context + QStringLiteral(": ") + answer.failure().message, QStringLiteral("DeviceSessionRepository"));
    if (answer.failure().kind == DeviceSessionErrorKind::signInRequired) return resultFailure(QStringLiteral("You need to sign in"));
    return resultFailure(context);
}

QCoro::Task<Result<DeviceAccessResult>> DeviceSessionRepository::check(bool playing) {
    auto source = m_source;
    const auto answer = co_await source->checkDeviceAccess(playing);
    co_return unwrap(answer, QStringLiteral("Failed to check device access"));
}

QCoro::Task<Result<DeviceAccessResult>> DeviceSessionRepository::endSession(QString targetDeviceId) {
    auto source = m_source;
    const auto answer = co_await source->endDeviceSession(targetDeviceId);
    co_return unwrap(answer, QStringLiteral("Failed to end device session"));
}

QCoro::Task<Result<DeviceAccessResult>> EndDeviceSession::execute(QString targetDeviceId) {
    // An empty id is refused before the repository is reached, so no request goes out and the
    // repository logs nothing.
    if (targetDeviceId.isEmpty()) co_return resultFailure(QStringLiteral("A device id is required"));
    auto repository = m_repository;
    auto ended = co_await repository->endSession(targetDeviceId);
    co_return ended;
}

}  // namespace brevlin::devices
