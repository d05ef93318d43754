#pragma once
// The device-session calls: report_watch_heartbeat (this device's verdict; with playing true
// when the player reports its playback) and end_device_session (stop another device, answering
// this device's verdict again). Both need a signed-in session, send the installation's id, the
// platform of the build flavour and the operating system the program runs on, and fail without
// throwing. The repository logs each failure once and turns it into the failure the screens see;
// the use cases are the controller's doors to it. UI thread only.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/core/UseCase.h"
#include "app/core/seams/DeviceId.h"
#include "app/identity/devices/DeviceSession.h"

#include <functional>
#include <memory>

namespace brevlin {
class BackendClient;
}

namespace brevlin::devices {

class DeviceSessionDataSource {
public:
    using ClientGetter = std::function<std::shared_ptr<BackendClient>()>;
    DeviceSessionDataSource(ClientGetter client, std::shared_ptr<DeviceIdProvider> deviceIds,
                            std::shared_ptr<Clock> clock = systemClock())
        : m_client(std::move(client)), m_deviceIds(std::move(deviceIds)), m_clock(std::move(clock)) {}
    virtual ~DeviceSessionDataSource() = default;

    virtual QCoro::Task<DeviceSessionResult<DeviceAccessResponse>> checkDeviceAccess(bool playing = false);
    virtual QCoro::Task<DeviceSessionResult<DeviceAccessResponse>> endDeviceSession(QString targetDeviceId);

protected:
    DeviceSessionDataSource() = default;

private:
    using ParamsFor = std::function<Json(const QString &deviceId, const QString &platform)>;
    QCoro::Task<DeviceSessionResult<DeviceAccessResponse>> call(QString procedure, ParamsFor paramsFor);

    ClientGetter m_client;
    std::shared_ptr<DeviceIdProvider> m_deviceIds;
    std::shared_ptr<Clock> m_clock;
};

class DeviceSessionRepository {
public:
    DeviceSessionRepository(std::shared_ptr<DeviceSessionDataSource> source, std::shared_ptr<const AppLogger> logger)
        : m_source(std::move(source)), m_logger(std::move(logger)) {}
    virtual ~DeviceSessionRepository() = default;

    virtual QCoro::Task<Result<DeviceAccessResult>> check(bool playing = false);
    virtual QCoro::Task<Result<DeviceAccessResult>> endSession(QString targetDeviceId);

protected:
    DeviceSessionRepository() = default;

private:
    Result<DeviceAccessResult> unwrap(const DeviceSessionResult<DeviceAccessResponse> &answer, const QString &context) const;
    std::shared_ptr<DeviceSessionDataSource> m_source;
    std::shared_ptr<const AppLogger> m_logger;
};

class CheckDeviceAccess : public UseCase<NoParams, DeviceAccessResult> {
public:
    CheckDeviceAccess(std::shared_ptr<DeviceSessionRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("CheckDeviceAccess")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<DeviceAccessResult>> execute(NoParams) override { return m_repository->check(); }

private:
    std::shared_ptr<DeviceSessionRepository> m_repository;
};

class EndDeviceSession : public UseCase<QString, DeviceAccessResult> {
public:
    EndDeviceSession(std::shared_ptr<DeviceSessionRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("EndDeviceSession")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<DeviceAccessResult>> execute(QString targetDeviceId) override;

private:
    std::shared_ptr<DeviceSessionRepository> m_repository;
};

// The player's playback report: the same heartbeat with playing true.
class ReportPlaybackHeartbeat : public UseCase<NoParams, DeviceAccessResult> {
public:
    ReportPlaybackHeartbeat(std::shared_ptr<DeviceSessionRepository> repository, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("ReportPlaybackHeartbeat")), m_repository(std::move(repository)) {}

protected:
    QCoro::Task<Result<DeviceAccessResult>> execute(NoParams) override { return m_repository->check(true); }

private:
    std::shared_ptr<DeviceSessionRepository> m_repository;
};

}  // namespace brevlin::devices
