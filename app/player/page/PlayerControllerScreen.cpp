// The controller operations behind the player screen: play and pause, the controls and pointer
// timers, full screen, scrubbing, speed, the sleep timer, the picture fit and online subtitles.
#include "app/player/PlayerController.h"

#include <algorithm>

namespace brevlin {

namespace {
template <typename T>
void detachScreenTask(QCoro::Task<T> task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}
}  // namespace

void PlayerController::setControlsVisible(bool visible) {
    update([&](PlayerState &s) { s.controlsVisible = visible; });
    armControlsHide();
}

void PlayerController::armPointerHide() {
    // Assigning replaces the earlier timer, so the 3000 ms count from the latest pointer activity.
    m_pointerTimer = after(3000, [this] {
        if (!m_closed) update([](PlayerState &s) { s.pointerVisible = false; });
    });
}

void PlayerController::onPointerActivity() {
    if (!m_state.fullscreen) return;
    if (!m_state.pointerVisible) update([](PlayerState &s) { s.pointerVisible = true; });
    armPointerHide();
}

void PlayerController::onEnterFullScreen() {
    update([](PlayerState &s) { s.fullscreen = true; });
    armPointerHide();
}

void PlayerController::onLeaveFullScreen() {
    // A timer left running could hide the pointer in the window, where onPointerActivity returns
    // early and would not show it again.
    m_pointerTimer.reset();
    update([](PlayerState &s) {
        s.fullscreen = false;
        s.pointerVisible = true;
    });
}

void PlayerController::scrubTo(int64_t position) {
    armControlsHide();
    update([&](PlayerState &s) { s.scrubPosition = position; });
}

QCoro::Task<void> PlayerController::commitScrub() {
    endResumeGuard();
    // Read before the scrub position is cleared below; with no scrub under way the seek goes to
    // the current position.
    const int64_t target = m_state.scrubPosition.value_or(m_state.position);
    armControlsHide();
    update([](PlayerState &s) { s.scrubPosition.reset(); });
    co_await seekTo(target);
}

QCoro::Task<void> PlayerController::setSpeed(double speed) {
    if (!canChangeSpeed()) co_return;
    // State and engine get the same limited value: a request for 3.0 becomes 2.0 in both.
    const double clamped = std::clamp(speed, 0.5, 2.0);
    update([&](PlayerState &s) { s.speed = clamped; });
    co_await m_engine->setRate(clamped);
}

void PlayerController::setSleepTimer(std::optional<int64_t> duration) {
    // The old timer goes first, so an absent, zero or negative duration simply cancels it and
    // shows 0 minutes.
    m_sleepTimer.reset();
    if (duration && *duration > 0) {
        // Microseconds to whole minutes for the state, while the timer gets milliseconds: 90 s is
        // shown as 1 but runs for 90,000 ms.
        const int minutes = int(*duration / 60'000'000);
        update([&](PlayerState &s) { s.sleepTimerMinutes = minutes; });
        m_sleepTimer = after(*duration / 1000, [this] { onSleepTimer(); });
        return;
    }
    update([](PlayerState &s) { s.sleepTimerMinutes = 0; });
}

void PlayerController::onSleepTimer() {
    // Kept until the end of this call: the running lambda belongs to it.
    const Timer fired = std::move(m_sleepTimer);
    if (m_closed) return;
    stop();
    saveProgressIfMoved();
    endWatchPeriod();
    update([](PlayerState &s) { s.sleepTimerMinutes = 0; });
}

void PlayerController::setFit(VideoFit fit) {
    update([&](PlayerState &s) { s.fit = fit; });
}

void PlayerController::useOnlineSubtitle() {
    m_tracks.settleSubtitles();
    Json p = Json::object();
    p["kind"] = "subtitle";
    p["language"] = "online";
    logEvent(QString::fromUtf8("player_track_change"), p);
    // Selecting no track turns the stream's own subtitles off while the online one is in use; the
    // log entry above names it "online" instead of a language.
    selectTrack(TrackKind::subtitle, MediaTrack::noTrack());
}

}  // namespace brevlin
