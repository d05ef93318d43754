#pragma once
// What the player controller needs of its neighbours, as small interfaces: continue watching,
// the track-choice store, the playback heartbeat and device verdicts, the guest-mode test, the
// remote feature flags and the desktop's screen saver. The application wires the real services;
// tests hand in fakes.

#include "app/core/Async.h"
#include "app/player/PlayerEnums.h"
#include "app/records/ContentTypes.h"
#include "app/core/Result.h"
#include "app/records/DeviceAccess.h"
#include "app/records/TrackChoice.h"

#include <QString>
#include <optional>

namespace brevlin {

class WatchProgressSink {
public:
    virtual ~WatchProgressSink() = default;
    // Not awaited by the player; failures are the store's to log.
    virtual QCoro::Task<void> saveProgress(int positionSecs, QString streamId, StreamType streamType,
                                           std::optional<int> totalDurationSecs, std::optional<QString> seriesId) = 0;
};

class TrackChoiceReader {
public:
    virtual ~TrackChoiceReader() = default;
    virtual QCoro::Task<Result<std::optional<TrackChoice>>> call(QString key) = 0;
};

class TrackChoiceWriter {
public:
    virtual ~TrackChoiceWriter() = default;
    virtual QCoro::Task<Result<bool>> call(QString key, TrackChoice choice) = 0;
};

struct DeviceAccessResult {
    DeviceAccessStatus status = DeviceAccessStatus::unknown;
    bool operator==(const DeviceAccessResult &) const = default;
};

// The heartbeat's answer as the player uses it.
struct PlaybackAccess {
    std::optional<DeviceAccessResult> device;
};

class ReportPlaybackHeartbeat {
public:
    virtual ~ReportPlaybackHeartbeat() = default;
    virtual QCoro::Task<Result<std::optional<PlaybackAccess>>> call() = 0;
};

class DeviceAccessController {
public:
    virtual ~DeviceAccessController() = default;
    virtual void applyVerdict(DeviceAccessResult result) = 0;
};

class GuestModeTest {
public:
    virtual ~GuestModeTest() = default;
    virtual QCoro::Task<Result<bool>> isGuestModeActive() = 0;
};

class FeatureFlagSource {
public:
    virtual ~FeatureFlagSource() = default;
    virtual bool isEnabled(const QString &flag) const = 0;
};

// Holds the screen saver off while held; a desktop without the service ignores it.
class ScreenSaverInhibitor {
public:
    virtual ~ScreenSaverInhibitor() = default;
    virtual void setInhibited(bool inhibited) = 0;
};

}  // namespace brevlin
