/*
 * Turns the backend's JSON replies into device verdicts. A heartbeat reply is unwrapped first and
 * then takes the same path as an end-session answer, so one set of rules reads both. A container
 * of the wrong shape fails the whole parse, while a missing time only falls back to the caller's
 * clock reading.
 */
#include "app/identity/devices/DeviceSession.h"

namespace brevlin::devices {

namespace {

DateTime timeOr(const Json &object, const char *key, const DateTime &now) {
    const auto text = jsonOptString(object, key);
    if (!text) return now.toLocal();
    const auto parsed = DateTime::parseIso(*text);
    return parsed ? parsed->toLocal() : now.toLocal();
}

DeviceSession parseSession(const Json &s, const DateTime &now) {
    DeviceSession out;
    out.deviceId = jsonString(s, "device_id");
    if (auto platform = jsonOptString(s, "platform")) out.platform = *platform;
    out.os = jsonOptString(s, "os");
    out.lastSeenAt = timeOr(s, "last_seen_at", now);
    out.isCurrent = jsonBool(s, "is_current", false);
    return out;
}

}  // namespace

DeviceSessionResult<DeviceAccessResult> parseDeviceVerdict(const Json &verdict, const DateTime &now) {
    using R = DeviceSessionResult<DeviceAccessResult>;
    if (!verdict.is_object()) return R::failure({{QStringLiteral("The device verdict is not an object")}, DeviceSessionErrorKind::badReply});
    const auto status = jsonOptString(verdict, "status");
    if (status == QStringLiteral("too_soon"))
        return R::success(DeviceAccessResult{DeviceAccessStatus::blocked, {}, timeOr(verdict, "retry_at", now)});
    DeviceAccessResult result;
    // A missing status is an empty optional, which equals no text, so it fails both comparisons
    // and ends up blocked.
    result.status = status == QStringLiteral("granted") ? DeviceAccessStatus::granted : DeviceAccessStatus::blocked;
    const auto active = verdict.find("active");
    // A missing or null list still succeeds with no sessions. One element that is not an object
    // rejects the whole reply, so a partial list never gets out.
    if (active != verdict.end() && !active->is_null()) {
        if (!active->is_array()) return R::failure({{QStringLiteral("The active devices are not a list")}, DeviceSessionErrorKind::badReply});
        for (const Json &s : *active) {
            if (!s.is_object()) return R::failure({{QStringLiteral("An active device is not an object")}, DeviceSessionErrorKind::badReply});
            result.sessions.push_back(parseSession(s, now));
        }
    }
    return R::success(std::move(result));
}

DeviceSessionResult<DeviceAccessResult> parseHeartbeatReply(const Json &reply, const DateTime &now) {
    // For a reply that is not an object the iterator is only a placeholder: the first test below
    // short-circuits before it is compared or dereferenced.
    const auto device = reply.is_object() ? reply.find("device") : reply.end();
    if (!reply.is_object() || device == reply.end() || !device->is_object())
        return DeviceSessionResult<DeviceAccessResult>::failure(DeviceSessionError::missingVerdict());
    return parseDeviceVerdict(*device, now);
}

}  // namespace brevlin::devices
