/*
 * Turns engine events and user commands into one PlayerState that listeners read after
 * stateChanged. Commands go to the engine, and most of the state follows from the events it sends
 * back, so a pause shows once the playing event arrives. A start passes the guest test, the access
 * check and the track-choice lookup before it replaces the item's fields and calls beginOpen.
 * Position events drive the resume guard, which holds back progress saving until playback has
 * settled; live items have stall, buffering and resume checks that lead to reconnectLive.
 * Positions and clock readings are microseconds, while after() takes milliseconds.
 */
#include "app/player/PlayerController.h"

#include "app/core/AppLogger.h"
#include "app/player/EngineOptions.h"
#include "app/player/PlayerTask.h"
#include "app/player/engine/StreamAddress.h"

#include <cmath>

namespace brevlin {

// Members initialise in the header's declaration order, not in the order written here. m_clock
// must stay declared before m_access, m_watch and m_retry, which receive it, and m_guestMode
// before m_access, because it copies d.guestMode before m_access moves it away.
PlayerController::PlayerController(PlayerControllerDeps d, QObject *parent)
    : QObject(parent),
      m_engine(std::move(d.engine)),
      m_clock(d.clock ? std::move(d.clock) : systemClock()),
      m_analytics(std::move(d.analytics)),
      m_continueWatching(std::move(d.continueWatching)),
      m_guestMode(d.guestMode),
      m_access(std::move(d.heartbeat), std::move(d.deviceAccess), std::move(d.guestMode), std::move(d.flags), m_clock),
      m_screenSaver(std::move(d.screenSaver)),
      m_watch(
          m_clock, [this](const QString &name, Json params) { logEvent(name, std::move(params)); },
          [this] { return itemParams(); }),
      m_tracks(std::move(d.loadTrackChoice), std::move(d.saveTrackChoice),
               [this](TrackKind kind, MediaTrack track) { selectTrack(kind, std::move(track)); }),
      m_localize(std::move(d.localize)),
      m_deviceLanguage(std::move(d.deviceLanguage)),
      m_retry(m_clock) {
    // The listeners capture this, so they must not outlive the controller; close() clears
    // m_subscriptions to cut them off.
    auto &e = m_engine->events();
    m_subscriptions.push_back(e.position.listen([this](int64_t v) { onPosition(v); }));
    m_subscriptions.push_back(e.duration.listen([this](int64_t v) { onDuration(v); }));
    m_subscriptions.push_back(e.playing.listen([this](bool v) { onPlaying(v); }));
    m_subscriptions.push_back(e.completed.listen([this](bool v) { onCompleted(v); }));
    m_subscriptions.push_back(e.buffering.listen([this](bool v) { onBuffering(v); }));
    m_subscriptions.push_back(e.tracks.listen([this](const TrackLists &v) { onTracks(v); }));
    m_subscriptions.push_back(e.track.listen([this](const TrackSelection &v) { onTrack(v); }));
    m_subscriptions.push_back(e.videoWidth.listen([this](int v) { onVideoWidth(v); }));
    m_subscriptions.push_back(e.errors.listen([this](const QString &v) { filterEngineLog(v); }));
    m_subscriptions.push_back(e.volume.listen([this](double v) { onVolume(v); }));
    m_watchTick = after(5000, [this] { onWatchTick(); }, true);
}

PlayerController::~PlayerController() {
    // close() has no co_await in its body, so it runs to its end here, while the members it uses
    // still exist.
    if (!m_closed) detachPlayerTask(close());
}

PlayerController::Timer PlayerController::after(int64_t ms, std::function<void()> fn, bool repeat) {
    return m_clock->schedule(std::chrono::milliseconds(ms), repeat, std::move(fn));
}

void PlayerController::emitState(PlayerState next) {
    // Equal states are dropped, so handlers may call update() freely without causing extra
    // signals. After close nothing is stored or emitted.
    if (m_closed || next == m_state) return;
    const bool playingChanged = next.playing != m_state.playing;
    m_state = std::move(next);
    // Runs after m_state is replaced and only when playing flips, so repeated position updates do
    // not touch the inhibitor.
    if (playingChanged && m_screenSaver) m_screenSaver->setInhibited(m_state.playing);
    emit stateChanged();
}

Json PlayerController::itemParams() const {
    Json p = Json::object();
    p["content_type"] = m_contentType ? toStd(toName(*m_contentType)) : "";
    p["stream_id"] = toStd(m_streamId.value_or(QString()));
    if (m_seriesId && !m_seriesId->isEmpty()) p["series_id"] = toStd(*m_seriesId);
    return p;
}

void PlayerController::logEvent(const QString &name, Json params) {
    if (m_analytics) detachPlayerTask(m_analytics->logEvent(name, std::move(params)));
}

// ---- starting -----------------------------------------------------------------------------------

QCoro::Task<void> PlayerController::doStartPlayback(QStringList alternates, HeaderList requestHeaders,
                                                  QString preferredLanguage, QString streamId, StreamType contentType,
                                                  QString primary, int64_t startPosition, QString seriesIdOrEmpty) {
    QPointer self(this);
    std::optional<QString> seriesId;
    if (!seriesIdOrEmpty.isEmpty()) seriesId = seriesIdOrEmpty;
    // Each start takes a new number. If a second start comes while this one waits, gen no longer
    // matches and this one returns at its next check.
    const quint64 gen = ++m_startGeneration;
    // self is tested first: after an await the controller may be gone, and then m_closed and
    // m_startGeneration must not be read.
    auto current = [&] { return self && !m_closed && gen == m_startGeneration; };
    // This and endWatchPeriod() must come before the item's fields change, since both work from
    // m_streamId and m_state, which still describe the item being left.
    saveProgressIfMoved();
    endWatchPeriod();
    m_liveRecorded = false;
    if (m_state.deviceBlocked) update([](PlayerState &s) { s.deviceBlocked = false; });
    // Plain ifs: g++ 12 mishandles temporaries of conditional expressions inside coroutines.
    if (!preferredLanguage.isEmpty()) m_preferredLanguage = preferredLanguage;
    else if (!m_deviceLanguage.isEmpty()) m_preferredLanguage = m_deviceLanguage.toLower();
    else m_preferredLanguage = QString::fromUtf8("en");
    cancelLiveTimers();
    m_live.resetReconnects();
    if (m_state.speed != 1.0) {
        update([](PlayerState &s) { s.speed = 1.0; });
        detachPlayerTask(m_engine->setRate(1.0));
    }

    bool guest = false;
    if (m_guestMode) {
        auto r = co_await m_guestMode->isGuestModeActive();
        if (!current()) co_return;
        // A failed guest test counts as not being a guest, so the access check below still
        // applies.
        guest = r.isSuccess() && r.value();
    }
    m_isGuest = guest;

    auto prefetched = m_access.takePrefetched();
    // Guests and devices with a recent pass skip the check. Otherwise an answer already under way
    // from prefetchPlaybackAccess() is awaited in place of a new request.
    if (!m_isGuest && !m_access.hasRecentPass()) {
        auto pending = prefetched ? prefetched->get() : m_access.check();
        auto access = co_await pending;
        if (!current()) co_return;
        // A refusal leaves before the item's fields are replaced and before anything is opened.
        if (blockIfRefused(access)) co_return;
    }

    const std::optional<QString> key = TrackChooser::keyFor(contentType, streamId, seriesId);
    TrackChoice choice;
    if (key) {
        auto loaded = co_await m_tracks.read(*key);  // initialised, not assigned: see the note on ifs above
        choice = loaded;
        if (!current()) co_return;
    }
    // An item without a key, or whose stored choice equals the default, takes the choice kept
    // under the global key.
    if (choice == TrackChoice{}) {
        auto global = co_await m_tracks.read(TrackChoice::kGlobalKey);
        choice = global;
        if (!current()) co_return;
    }
    m_tracks.setItem(key, choice);

    // The item's fields change only after the last await of the lookups, so a start that was
    // overtaken leaves them untouched. From here to beginOpen nothing suspends.
    m_requestHeaders = requestHeaders;
    m_streamId = streamId;
    m_contentType = contentType;
    m_seriesId = seriesId;
    m_startPosition = startPosition;
    m_watch.begin();
    Json start = itemParams();
    start["resume"] = startPosition > 0;
    logEvent(QString::fromUtf8("watch_start"), start);
    // Disarmed until playback has settled; otherwise the early positions of the new open could
    // overwrite the saved progress. endResumeGuard() arms it again.
    m_progressArmed = false;
    m_stopped = false;
    m_lastSavedPosition = startPosition;
    m_resumeTarget = 0;
    m_resumeDeadline.reset();
    m_lastResumeSeek.reset();
    m_atTargetSince.reset();
    resetLiveDetector();
    m_noVideoTimer.reset();

    // Addresses the engine may not open never become candidates.
    m_candidates.clear();
    // The primary address comes first and is left out of the alternates: primary A with alternates
    // B, A, C gives A, B, C. The retry cursor's candidateIndex points into this list.
    if (isNetworkStreamAddress(primary)) m_candidates.append(primary);
    for (const auto &a : alternates)
        if (!a.isEmpty() && a != primary && isNetworkStreamAddress(a)) m_candidates.append(a);
    m_watch.openStarted();
    co_await beginOpen(false);
}

// Sends the position as it is, without clamping; callers limit it. m_state.position follows with
// the engine's next position event.
QCoro::Task<void> PlayerController::seekTo(int64_t position) { co_await m_engine->seek(position); }

// ---- device access ------------------------------------------------------------------------------

void PlayerController::prefetchPlaybackAccess() {
    if (!m_closed) m_access.prefetch();
}

QCoro::Task<void> PlayerController::runAccessHeartbeat() {
    QPointer self(this);
    auto access = co_await m_access.check();
    if (!self || m_closed) co_return;
    blockIfRefused(access);
}

bool PlayerController::blockIfRefused(const std::optional<PlaybackAccess> &access) {
    if (!m_access.refuses(access)) return false;
    // Pauses before the flag is published, so listeners that react to deviceBlocked find the pause
    // already requested.
    stop();
    update([](PlayerState &s) { s.deviceBlocked = true; });
    return true;
}

// ---- controls, volume ---------------------------------------------------------------------------

void PlayerController::resume() {
    m_stopped = false;
    // Armed before play() so that it remembers the position at which playback stood still.
    armLiveResumeCheck();
    detachPlayerTask(m_engine->play());
}

void PlayerController::togglePlayPause() {
    armControlsHide();
    if (m_state.playing) stop();
    else resume();
}

void PlayerController::pauseInBackground(QWindow::Visibility visibility) {
    // Only these two visibilities act. Becoming visible again does not resume playback here.
    const bool background = visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    if (background && m_state.playing && !m_closed) stop();
}

void PlayerController::stop() {
    m_stopped = true;
    m_liveResumeCheck.reset();
    detachPlayerTask(m_engine->pause());
}

void PlayerController::restartFromStart() {
    if (isLive()) return;
    // The guard must end before the seek. With a resume target of 600 s, position 0 lies below 585
    // s, and the guard would seek straight back to 600 s.
    endResumeGuard();
    m_startPosition = 0;
    armControlsHide();
    detachPlayerTask(seekTo(0));
}

void PlayerController::armControlsHide() {
    // Dropping the old timer first makes each call restart the 10 seconds. Pinned or hidden
    // controls and paused playback leave no timer running.
    m_controlsTimer.reset();
    if (m_closed || m_controlsPinned) return;
    if (m_state.controlsVisible && m_state.playing)
        m_controlsTimer = after(10000, [this] { update([](PlayerState &s) { s.controlsVisible = false; }); });
}

void PlayerController::pinControls() {
    m_controlsPinned = true;
    m_controlsTimer.reset();
    update([](PlayerState &s) { s.controlsVisible = true; });
}

void PlayerController::releaseControls() {
    m_controlsPinned = false;
    armControlsHide();
}

void PlayerController::setVolume(int v) {
    const int clamped = std::clamp(v, 0, 100);
    // The state takes the new volume at once. When the engine reports the same value, onVolume()
    // finds nothing to change.
    if (clamped != m_state.volume) update([&](PlayerState &s) { s.volume = clamped; });
    detachPlayerTask(m_engine->setVolume(double(clamped)));
}

void PlayerController::toggleMute() {
    if (m_state.volume >= 1) {
        // Remembers the level for the next toggle: 40 goes to 0 and then back to 40. A volume set
        // to 0 by other means is not remembered, so unmuting then gives the earlier remembered
        // level, at first 100.
        m_volumeBeforeMute = m_state.volume;
        setVolume(0);
    } else {
        setVolume(m_volumeBeforeMute < 1 ? 100 : m_volumeBeforeMute);
    }
}

void PlayerController::selectTrack(TrackKind kind, MediaTrack track) { detachPlayerTask(m_engine->setTrack(kind, std::move(track))); }

// ---- engine events ------------------------------------------------------------------------------

void PlayerController::onPosition(int64_t position) {
    if (m_opening) {
        // Counts forward steps while opening. The first report is only the baseline: 0, 0, 40000,
        // 80000 gives two advances.
        if (m_lastOpeningPosition && *m_lastOpeningPosition < position) ++m_positionAdvances;
        m_lastOpeningPosition = position;
    }
    update([&](PlayerState &s) { s.position = position; });
    // Must follow the update, because the check reads m_state.position.
    if (position > 0) checkLiveItemIsFile();
    runResumeGuard(position);
}

void PlayerController::runResumeGuard(int64_t position) {
    // A target of 0 means that no guard is running.
    if (m_resumeTarget == 0) return;
    // More than 15 s short of the target counts as not resumed. For a target of 600 s, position 0
    // seeks again, at most once per 0.9 s, until the deadline passes; then the guard gives up and
    // progress is saved from wherever playback is. Without a deadline it keeps trying.
    if (position < m_resumeTarget - 15 * kSecond) {
        m_atTargetSince.reset();
        if (!m_resumeDeadline || now() <= *m_resumeDeadline) {
            if (m_lastResumeSeek && now() - *m_lastResumeSeek < 900'000) return;
            reseekResume();
            return;
        }
        endResumeGuard();
        return;
    }
    if (!m_engine->isLibmpv()) {
        endResumeGuard();
        return;
    }
    // On libmpv, reaching the target is not enough: playback must stay there for 8 s. Falling back
    // below the limit clears m_atTargetSince, so the 8 s start anew.
    if (!m_atTargetSince) m_atTargetSince = now();
    if (now() - *m_atTargetSince < 8 * kSecond) return;
    endResumeGuard();
}

void PlayerController::reseekResume() {
    // Waits for a known length and never seeks to or past the end. onDuration() calls this again,
    // so a target that came before the length is still used.
    if (m_resumeTarget == 0 || m_state.duration <= 0 || m_resumeTarget >= m_state.duration) return;
    m_lastResumeSeek = now();
    detachPlayerTask(seekTo(m_resumeTarget));
}

void PlayerController::endResumeGuard() {
    // Without a running guard this does nothing, so callers may call it before any seek; in that
    // case it does not arm progress saving either.
    if (m_resumeTarget == 0) return;
    m_resumeTarget = 0;
    m_resumeDeadline.reset();
    m_lastResumeSeek.reset();
    m_atTargetSince.reset();
    // The current position becomes the baseline, so the next save needs at least one second of
    // movement from here.
    m_lastSavedPosition = m_state.position;
    m_progressArmed = true;
}

void PlayerController::onDuration(int64_t duration) {
    // Stored first, because both calls below read m_state.duration.
    update([&](PlayerState &s) { s.duration = duration; });
    checkLiveItemIsFile();
    reseekResume();
}

// A playlist may list a film (an .mp4 in its "Movies" group) among its channels. Once such an
// address tells its length it plays as the file it is: it seeks, and its end is an end, not a
// channel that dropped. Progress is still not saved, as for every live item.
void PlayerController::checkLiveItemIsFile() {
    // Only once it has played: a live file that cannot be read past its index tells its length
    // and its picture's size, then ends at its start, and that end is a channel to reconnect.
    if (!isLive() || m_opening || m_state.position <= 0 || m_state.duration <= 0 ||
        m_retry.cursor().candidateIndex >= m_candidates.size())
        return;
    if (!isMediaFileAddress(m_candidates[m_retry.cursor().candidateIndex])) return;
    // From here isLive() is false while isLiveItem() stays true: seekBy() works and onCompleted()
    // no longer reconnects. The live timers go too, since a tick left running could publish a lag
    // again.
    m_liveItemIsFile = true;
    m_liveTick.reset();
    m_liveResumeCheck.reset();
    cancelLiveTimers();
    m_live.resetReconnects();
    update([](PlayerState &s) {
        s.isLive = false;
        s.lag = 0;
        s.reconnecting = false;
    });
}

void PlayerController::onPlaying(bool playing) {
    // Comes before armControlsHide(), which starts its timer only if m_state.playing is already
    // true.
    update([&](PlayerState &s) { s.playing = playing; });
    if (playing) {
        armControlsHide();
    } else {
        m_controlsTimer.reset();
        saveProgressIfMoved();
    }
}

void PlayerController::onCompleted(bool completed) {
    update([&](PlayerState &s) { s.completed = completed; });
    if (!completed) return;
    // Ends the watch period for films and live items alike; only an item still treated as live
    // goes on to reconnect.
    endWatchPeriod();
    if (isLive()) scheduleLiveReconnect();
}

void PlayerController::onBuffering(bool buffering) {
    update([&](PlayerState &s) { s.buffering = buffering; });
    // While opening, the retry logic judges the attempt, so buffering neither starts the live
    // timer nor reaches the watch report.
    if (m_opening) return;
    if (isLive()) {
        // Each buffering event restarts or ends the 15 s wait. The state is tested again when it
        // runs out, so a stream paused meanwhile is not reconnected.
        m_liveBufferingTimer.reset();
        if (buffering)
            m_liveBufferingTimer = after(15000, [this] {
                if (!m_closed && m_state.buffering && m_state.playing) scheduleLiveReconnect();
            });
    }
    m_watch.buffering(buffering);
}

void PlayerController::onTracks(const TrackLists &tracks) {
    // The state is updated before the chooser runs, as a selection it makes goes to the engine and
    // returns through onTrack().
    update([&](PlayerState &s) { s.tracks = tracks; });
    m_tracks.applyTracks(tracks, m_state.track, m_preferredLanguage);
}

void PlayerController::onTrack(const TrackSelection &track) {
    update([&](PlayerState &s) { s.track = track; });
    m_tracks.applySubtitles(m_state.tracks, m_state.track, m_preferredLanguage);
}

void PlayerController::onVideoWidth(int width) {
    if (width <= 0) return;
    if (m_state.audioOnly) update([](PlayerState &s) { s.audioOnly = false; });
    // A positive width means there is a picture, which ends the opening as started.
    if (m_opening) markStarted();
}

void PlayerController::onVolume(double volume) {
    // Rounds, then clamps: 54.6 becomes 55. The value is not sent back to the engine, so the two
    // cannot trigger each other endlessly.
    const int v = std::clamp(int(std::lround(volume)), 0, 100);
    if (v != m_state.volume) update([&](PlayerState &s) { s.volume = v; });
}

void PlayerController::filterEngineLog(const QString &raw) {
    if (raw.isEmpty()) return;
    const QString t = normalizeErrorText(raw);
    if (isIgnorableEngineText(t)) return;
    logError(QString::fromUtf8("Player error: ") + t, kTag);
    if (!m_opening) return;
    // Until this attempt's media is handed over, the engine still speaks of the file it replaces:
    // a live stream that ended complains when the new options make it seek.
    if (!m_mediaSent) return;
    // The first verdict ends the attempt; what the engine adds later of it is logged above and no
    // longer moves the plan.
    if (m_attempt.isClosed()) return;
    m_attempt.close(raw);
    // hwdecAuto is kept for a rate limit and for a text that is purely a decoder failure. A text
    // that matches both source and decoder failure counts as a source failure and clears it.
    if (!isRateLimited(raw) && (isSourceFailure(t) || !isDecoderFailure(t))) m_retry.cursor().hwdecAuto = false;
    // A retry loop already running for this open finds the closed attempt when its open returns.
    detachPlayerTask(retryPlayback(m_openGeneration, m_attempt.text()));
}

// ---- progress and watch events ------------------------------------------------------------------

void PlayerController::onWatchTick() {
    // Ticks during pauses and buffering are skipped, so they add no watch time and start no
    // heartbeat.
    if (m_closed || !m_state.playing || m_state.buffering || !m_streamId) return;
    if (m_watch.tick(m_isGuest)) detachPlayerTask(runAccessHeartbeat());
}

void PlayerController::saveProgressIfMoved() {
    if (!m_progressArmed || isLiveItem() || m_state.position <= 0) return;
    // Whole seconds, cut toward zero, in either direction: from 600 s, 600.9 s gives 0 and is
    // skipped, while 599 s gives -1 and is saved.
    const int64_t moved = (m_state.position - m_lastSavedPosition) / kSecond;
    if (std::abs(moved) < 1) return;
    m_lastSavedPosition = m_state.position;
    saveProgress(m_state.position);
}

void PlayerController::saveProgress(int64_t position) {
    // Live items never save progress, even one that plays as a file, hence isLiveItem() and not
    // isLive().
    if (!m_continueWatching || !m_streamId || !m_contentType || isLiveItem()) return;
    detachPlayerTask(m_continueWatching->saveProgress(int(position / kSecond), *m_streamId, *m_contentType,
                                            int(m_state.duration / kSecond), m_seriesId));
}

void PlayerController::endWatchPeriod() {
    if (m_streamId) m_watch.endPeriod(m_state.duration);
}

// ---- tracks -------------------------------------------------------------------------------------

void PlayerController::rememberTrackChoice(const std::function<TrackChoice(TrackChoice)> &updateChoice) {
    m_tracks.remember(updateChoice);
}

void PlayerController::selectAudioTrack(const MediaTrack &track) { m_tracks.selectAudio(track); }

void PlayerController::selectSubtitleTrack(const MediaTrack &track) { m_tracks.selectSubtitle(track); }

// ---- live ---------------------------------------------------------------------------------------

void PlayerController::startLiveTick() {
    if (!isLive()) return;
    m_liveTick = after(1000, [this] { onLiveTick(); }, true);
}

void PlayerController::onLiveTick() {
    const int64_t position = m_state.position;
    m_live.countPlay(position, m_state.playing && !m_state.buffering);
    if (m_live.stalled(position, m_state.playing && !m_state.buffering && !m_opening)) scheduleLiveReconnect();
    // scheduleLiveReconnect() can emit stateChanged, and a listener may close the controller in
    // answer.
    if (m_closed) return;
    const auto lag = m_live.lag(position, now());
    if (!lag) return;
    if (*lag > 0) {
        // The shown lag moves in steps of at least one second: with 5 s shown, 5.4 s is not
        // published but 6 s is. A return to zero is published at once.
        if (std::abs(*lag - m_state.lag) > 999'999) update([&](PlayerState &s) { s.lag = *lag; });
    } else if (m_state.lag != 0) {
        update([](PlayerState &s) { s.lag = 0; });
    }
}

void PlayerController::scheduleLiveReconnect() {
    // A pending m_reconnectTimer blocks a second one, so a stall, a long buffering and an end
    // reported together cause one reconnect. An error already shown ends reconnecting.
    if (m_closed || !isLive() || m_opening || m_reconnectTimer || !m_state.errorMessage.isEmpty()) return;
    m_liveBufferingTimer.reset();
    m_live.stopCountingPlay();
    const auto delay = m_live.nextReconnectDelayMs();
    // No delay means the allowed attempts are used up, and the item fails as a lost stream.
    if (!delay) {
        failWithMessage(text(failureMessageKey(PlayerFailureCode::streamLost)), PlayerFailureCode::streamLost);
        return;
    }
    update([](PlayerState &s) { s.reconnecting = true; });
    m_reconnectTimer = after(*delay, [this] {
        // Released on the next turn of the loop: this lambda belongs to the timer being dropped.
        QMetaObject::invokeMethod(this, [this] { m_reconnectTimer.reset(); }, Qt::QueuedConnection);
        if (!m_closed) detachPlayerTask(reconnectLive(true));
    });
}

void PlayerController::resetLiveDetector() {
    m_live.reset();
    m_liveTick.reset();
    m_liveResumeCheck.reset();
    m_noVideoTimer.reset();
}

void PlayerController::cancelLiveTimers() {
    // The count of attempts is left alone; callers that want a fresh series also call
    // resetReconnects().
    m_liveBufferingTimer.reset();
    m_reconnectTimer.reset();
    m_live.stopCountingPlay();
}

void PlayerController::reconnectToLiveEdge() {
    if (!isLive() || !m_streamId) return;
    cancelLiveTimers();
    m_live.resetReconnects();
    detachPlayerTask(reconnectLive(false));
}

void PlayerController::armLiveResumeCheck() {
    m_liveResumeCheck.reset();
    if (!isLive()) return;
    const int64_t remembered = m_state.position;
    // After 5 s of playing, a position not beyond the remembered one means the stream did not pick
    // up: 120 s still at 120 s reconnects, 121 s does not. The reconnect is queued so that it
    // cannot drop this timer while its own lambda runs.
    m_liveResumeCheck = after(5000, [this, remembered] {
        if (m_closed) return;
        if (m_state.playing && remembered >= m_state.position)
            QMetaObject::invokeMethod(this, [this] { reconnectToLiveEdge(); }, Qt::QueuedConnection);
    });
}

void PlayerController::reloadCurrentItem() {
    if (!m_streamId) return;
    cancelLiveTimers();
    m_live.resetReconnects();
    // Below 10 s no position is passed on; at 10 s or more the reload asks for the current one.
    const std::optional<int64_t> at = m_state.position >= 10 * kSecond ? std::optional(m_state.position) : std::nullopt;
    detachPlayerTask(reconnectLive(false, at));
}

void PlayerController::seekBy(int64_t offset) {
    if (isLive() || !m_contentType) return;
    endResumeGuard();
    const int64_t t = now();
    // Quick presses add up. At 100 s, two steps of +10 s within 1.5 s aim at 110 s and then 120 s,
    // even if the engine still reports 100 s. After a longer gap the reported position is the base
    // again.
    const int64_t base = m_seekTarget && m_seekTargetAt && t - *m_seekTargetAt <= 1'499'999 ? *m_seekTarget : m_state.position;
    int64_t target = std::max<int64_t>(0, base + offset);
    // Limited only when the length is known; a duration of 0 leaves the target unbounded above.
    if (m_state.duration > 0 && target > m_state.duration) target = m_state.duration;
    m_seekTarget = target;
    m_seekTargetAt = t;
    Json p = Json::object();
    p["content_type"] = toStd(toName(*m_contentType));
    p["offset_sec"] = offset / kSecond;
    logEvent(QString::fromUtf8("player_seek"), p);
    armControlsHide();
    update([&](PlayerState &s) {
        s.seekFlashOffset = offset;
        // The counter rises with every step, so two equal offsets in a row still differ in the
        // state and reach listeners.
        s.seekFlashCount = s.seekFlashCount + 1;
    });
    detachPlayerTask(seekTo(target));
}

// ---- close --------------------------------------------------------------------------------------

QCoro::Task<void> PlayerController::close() {
    if (m_closed) co_return;
    m_access.close();
    m_watchTick.reset();
    cancelLiveTimers();
    endWatchPeriod();
    // Raised before cancelWait(), so a retry woken by it finds its generation stale and stops.
    ++m_openGeneration;
    m_opening = false;
    m_retry.cancelWait();
    m_progressTimer.reset();
    m_controlsTimer.reset();
    m_liveTick.reset();
    m_liveResumeCheck.reset();
    m_noVideoTimer.reset();
    // Cleared before the pause below, so the engine's answer to it is not handled and
    // m_state.playing keeps its last value for the screen-saver test further down.
    m_subscriptions.clear();
    detachPlayerTask(m_engine->pause());
    // Nothing new to save when the last save (a pause or the sleep timer) was at this position.
    if (m_progressArmed && m_state.position >= kSecond && m_state.position != m_lastSavedPosition) saveProgress(m_state.position);
    m_sleepTimer.reset();
    m_pointerTimer.reset();
    // Released directly, because no playing event will arrive any more to do it through
    // emitState().
    if (m_screenSaver && m_state.playing) m_screenSaver->setInhibited(false);
    // From here emitState() drops every change, and a second close() returns at once.
    m_closed = true;
    co_return;
}

}  // namespace brevlin
