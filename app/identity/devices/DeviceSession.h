#pragma once
// The backend's limit on devices in use at once, as this program sees it: the verdict for this
// device (granted, blocked, or "too_soon" with the time before which it will not end another
// session) and the user's active devices.
//
// Verdict object, the "device" member of report_watch_heartbeat's reply and the whole reply of
// end_device_session: {"status": text, "retry_at": ISO-8601, "active": [session, ...]}; a session
// is {"device_id", "platform", "os", "last_seen_at", "is_current"}. "granted" is the only status
// that grants; "too_soon" reads as blocked with no sessions; any other status, or none, is blocked.
//
// These types live in their own namespace: the player's stand-in interfaces of the same names
// (app/player/PlayerServices.h) must never meet them in one program's symbol table.

#include "app/core/DateTime.h"
#include "app/core/Json.h"
#include "app/core/Result.h"
#include "app/records/DeviceAccess.h"

#include <QString>
#include <optional>
#include <vector>

namespace brevlin::devices {

struct DeviceSession {
    QString deviceId;
    QString platform = QStringLiteral("mobile");
    std::optional<QString> os;
    DateTime lastSeenAt;  // local time
    bool isCurrent = false;
    bool operator==(const DeviceSession &) const = default;
};

struct DeviceAccessResult {
    DeviceAccessStatus status = DeviceAccessStatus::unknown;
    std::vector<DeviceSession> sessions;  // in the order of the reply
    std::optional<DateTime> retryAt;      // local; only for "too_soon"
    bool operator==(const DeviceAccessResult &) const = default;
};

struct DeviceAccessResponse {
    DeviceAccessResult result;
};

enum class DeviceSessionErrorKind { signInRequired, missingVerdict, badReply, call };

struct DeviceSessionError : Failure {
    DeviceSessionErrorKind kind = DeviceSessionErrorKind::call;
    static DeviceSessionError signInRequired() { return {{QStringLiteral("Sign-in required")}, DeviceSessionErrorKind::signInRequired}; }
    static DeviceSessionError missingVerdict() {
        return {{QStringLiteral("Heartbeat response carried no device verdict")}, DeviceSessionErrorKind::missingVerdict};
    }
};

template <typename T>
using DeviceSessionResult = Result<T, DeviceSessionError>;

// Reads a verdict object; `now` stands in for a missing or unreadable time. A verdict whose
// "active" is not an array of objects is a bad reply.
DeviceSessionResult<DeviceAccessResult> parseDeviceVerdict(const Json &verdict, const DateTime &now);
// The heartbeat's reply: its "device" member must be an object.
DeviceSessionResult<DeviceAccessResult> parseHeartbeatReply(const Json &reply, const DateTime &now);

}  // namespace brevlin::devices
