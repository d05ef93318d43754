/*
 * Both repository calls record themselves and then go through one coroutine that may wait at a
 * gate before it takes the next scripted result from its own list. A test fills the lists before
 * the call, and the inline functions build results to fill them with.
 */
#pragma once
// A device-session repository whose answers the test scripts (the last one repeats) and can
// hold until released, and verdicts to script with.

#include "app/identity/devices/DeviceSessionRepository.h"

namespace brevlin::test {

using devices::DeviceAccessResult;
using devices::DeviceSession;

class ScriptedDeviceSessions final : public devices::DeviceSessionRepository {
public:
    QCoro::Task<Result<DeviceAccessResult>> check(bool) override {
        ++checks;
        co_return co_await answer(checkAnswers);
    }
    QCoro::Task<Result<DeviceAccessResult>> endSession(QString target) override {
        ends << target;
        co_return co_await answer(endAnswers);
    }
    std::vector<Result<DeviceAccessResult>> checkAnswers, endAnswers;  // the last one repeats
    Completion release;
    bool hold = false;
    int checks = 0;
    QStringList ends;

private:
    QCoro::Task<Result<DeviceAccessResult>> answer(std::vector<Result<DeviceAccessResult>> &list) {
        // hold and release are read when the call is made, so a test may reset both while an
        // earlier call still waits on its own gate.
        const bool wait = hold;
        const Completion gate = release;
        if (wait) co_await gate;
        // The list must have at least one result here; it is read after the gate.
        const Result<DeviceAccessResult> next = list.front();
        if (list.size() > 1) list.erase(list.begin());
        co_return next;
    }
};

inline Result<DeviceAccessResult> verdict(DeviceAccessStatus status, std::vector<QString> ids = {}, std::optional<DateTime> retryAt = {}) {
    DeviceAccessResult r{status, {}, retryAt};
    for (const auto &id : ids) r.sessions.push_back(DeviceSession{id});
    return Result<DeviceAccessResult>::success(r);
}
inline Result<DeviceAccessResult> failed() { return resultFailure(QStringLiteral("Failed to check device access")); }

}  // namespace brevlin::test
