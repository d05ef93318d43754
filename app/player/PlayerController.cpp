#include "app/player/PlayerController.h"

#include "app/core/AppLogger.h"
#include "app/player/EngineOptions.h"
#include "app/player/TrackLanguage.h"
#include "app/player/engine/StreamAddress.h"

#include <cmath>

namespace brevlin {

namespace {
const QString kTag = QString::fromUtf8("PlayerController");
constexpr int64_t kSecond = 1'000'000;

// Starts a task whose result nobody needs; QCoro tasks run on and free themselves.
template <typename T>
void detach(QCoro::Task<T> task) {
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}
}  // namespace

PlayerController::PlayerController(PlayerControllerDeps d, QObject *parent)
    : QObject(parent),
      m_engine(std::move(d.engine)),
      m_clock(d.clock ? std::move(d.clock) : systemClock()),
      m_analytics(std::move(d.analytics)),
      m_continueWatching(std::move(d.continueWatching)),
      m_loadTrackChoice(std::move(d.loadTrackChoice)),
      m_saveTrackChoice(std::move(d.saveTrackChoice)),
      m_heartbeat(std::move(d.heartbeat)),
      m_deviceAccess(std::move(d.deviceAccess)),
      m_guestMode(std::move(d.guestMode)),
      m_flags(std::move(d.flags)),
      m_screenSaver(std::move(d.screenSaver)),
      m_localize(std::move(d.localize)),
      m_deviceLanguage(std::move(d.deviceLanguage)) {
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
    if (!m_closed) detach(close());
}

PlayerController::Timer PlayerController::after(int64_t ms, std::function<void()> fn, bool repeat) {
    return m_clock->schedule(std::chrono::milliseconds(ms), repeat, std::move(fn));
}

void PlayerController::emitState(PlayerState next) {
    if (m_closed || next == m_state) return;
    const bool playingChanged = next.playing != m_state.playing;
    m_state = std::move(next);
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
    if (m_analytics) detach(m_analytics->logEvent(name, std::move(params)));
}

// ---- starting -----------------------------------------------------------------------------------

QCoro::Task<void> PlayerController::doStartPlayback(QStringList alternates, HeaderList requestHeaders,
                                                  QString preferredLanguage, QString streamId, StreamType contentType,
                                                  QString primary, int64_t startPosition, QString seriesIdOrEmpty) {
    QPointer self(this);
    std::optional<QString> seriesId;
    if (!seriesIdOrEmpty.isEmpty()) seriesId = seriesIdOrEmpty;
    const quint64 gen = ++m_startGeneration;
    auto current = [&] { return self && !m_closed && gen == m_startGeneration; };
    saveProgressIfMoved();
    endWatchPeriod();
    m_liveRecorded = false;
    if (m_state.deviceBlocked) update([](PlayerState &s) { s.deviceBlocked = false; });
    // Plain ifs: g++ 12 mishandles temporaries of conditional expressions inside coroutines.
    if (!preferredLanguage.isEmpty()) m_preferredLanguage = preferredLanguage;
    else if (!m_deviceLanguage.isEmpty()) m_preferredLanguage = m_deviceLanguage.toLower();
    else m_preferredLanguage = QString::fromUtf8("en");
    cancelLiveTimers();
    m_reconnectAttempts = 0;
    if (m_state.speed != 1.0) {
        update([](PlayerState &s) { s.speed = 1.0; });
        detach(m_engine->setRate(1.0));
    }

    bool guest = false;
    if (m_guestMode) {
        auto r = co_await m_guestMode->isGuestModeActive();
        if (!current()) co_return;
        guest = r.isSuccess() && r.value();
    }
    m_isGuest = guest;

    std::optional<SharedTask<std::optional<PlaybackAccess>>> prefetched;
    if (m_prefetchedAccess && m_prefetchedAt && now() - *m_prefetchedAt <= 59'999'999) prefetched = *m_prefetchedAccess;
    m_prefetchedAccess.reset();
    m_prefetchedAt.reset();
    if (!m_isGuest && !hasRecentPass()) {
        auto pending = prefetched ? prefetched->get() : checkPlaybackAccess();
        auto access = co_await pending;
        if (!current()) co_return;
        if (isBlocked(access)) {
            stop();
            update([](PlayerState &s) { s.deviceBlocked = true; });
            co_return;
        }
    }

    std::optional<QString> key;
    if (contentType != StreamType::live) {
        if (seriesId && !seriesId->isEmpty()) key = TrackChoice::seriesKey(*seriesId);
        else key = TrackChoice::movieKey(streamId);
    }
    auto load = [&](QString k) -> QCoro::Task<TrackChoice> {
        if (!m_loadTrackChoice) co_return TrackChoice{};
        auto r = co_await m_loadTrackChoice->call(k);
        TrackChoice found;
        if (r.isSuccess() && r.value()) found = *r.value();
        co_return found;
    };
    TrackChoice choice;
    if (key) {
        auto loaded = co_await load(*key);  // initialised, not assigned: see the note on ifs above
        choice = loaded;
        if (!current()) co_return;
    }
    if (choice == TrackChoice{}) {
        auto global = co_await load(TrackChoice::kGlobalKey);
        choice = global;
        if (!current()) co_return;
    }
    m_trackChoiceKey = key;
    m_trackChoice.reset();
    if (!(choice == TrackChoice{})) m_trackChoice = choice;

    m_requestHeaders = requestHeaders;
    m_streamId = streamId;
    m_contentType = contentType;
    m_seriesId = seriesId;
    m_startPosition = startPosition;
    m_watchedSecs = m_heartbeatSecs = m_accessTickSecs = 0;
    m_meaningfulSent = false;
    m_rebufferCount = 0;
    m_stallTotal = 0;
    m_bufferingSince.reset();
    Json start = itemParams();
    start["resume"] = startPosition > 0;
    logEvent(QString::fromUtf8("watch_start"), start);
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
    if (isNetworkStreamAddress(primary)) m_candidates.append(primary);
    for (const auto &a : alternates)
        if (!a.isEmpty() && a != primary && isNetworkStreamAddress(a)) m_candidates.append(a);
    m_openStartedAt = now();
    co_await beginOpen(false);
}

QCoro::Task<void> PlayerController::beginOpen(bool keepReconnecting) {
    if (!keepReconnecting) m_cursor = RetryCursor{};
    m_opening = true;
    m_retryOwner.reset();
    m_attempts = 0;
    m_rateLimitRetries = 0;
    m_attemptCap = int(m_candidates.size()) * rounds() * variants() + 3;
    cancelRetryDelay();
    m_noVideoSecondChance = false;
    m_audioChoiceSettled = m_subtitleChoiceSettled = false;
    m_liveItemIsFile = false;
    const quint64 gen = ++m_openGeneration;
    update([&](PlayerState &s) {
        s.buffering = true;
        s.completed = false;
        s.errorMessage.clear();
        s.scrubPosition.reset();
        s.isLive = isLive();
        s.lag = 0;
        s.reconnecting = keepReconnecting;
        s.audioOnly = false;
        s.retryAttempt = 0;
        s.retryTotal = 0;
        s.tracks = TrackLists{};
        s.track = TrackSelection{};
    });
    QPointer self(this);
    co_await openStream(gen);
    if (!self) co_return;
    // Failed while the open was answered, or the open itself was refused.
    if (m_attempt.isClosed()) co_await retryPlayback(gen, m_attempt.text());
}

QCoro::Task<bool> PlayerController::openStream(quint64 gen) {
    QPointer self(this);
    m_noVideoTimer.reset();
    m_lastOpeningPosition.reset();
    m_positionAdvances = 0;
    m_mediaSent = false;
    m_attempt.reset();
    if (stale(gen)) co_return true;
    if (m_cursor.candidateIndex >= m_candidates.size()) {
        m_opening = false;
        failWithMessage(text(failureMessageKey(PlayerFailureCode::playbackFailed)), PlayerFailureCode::playbackFailed);
        co_return true;
    }
    const QString url = m_candidates[m_cursor.candidateIndex];
    const bool live = isLive();
    const QString agent = userAgentFor(m_requestHeaders, m_cursor.round);
    auto fail = [&](const Failure &f) {
        logError(QString::fromUtf8("Failed to open stream: ") + normalizeErrorText(f.message), kTag);
        m_attempt.close(f.message);
        return false;
    };
    // Named first: g++ 12 destroys an aggregate temporary inside a co_await expression twice.
    EngineOptionInputs inputs{.reconnect = true,
                              .requestHeaders = m_requestHeaders,
                              .hwdecAuto = m_cursor.hwdecAuto,
                              .live = live,
                              .preferredLanguage = m_preferredLanguage,
                              .userAgent = agent};
    auto r = co_await applyEngineOptions(m_engine, std::move(inputs));
    if (!self || stale(gen)) co_return true;
    if (r.isFailure()) co_return fail(r.failure());
    auto stopped = co_await m_engine->stop();
    if (!self || stale(gen)) co_return true;
    if (stopped.isFailure()) co_return fail(stopped.failure());
    HeaderList media = mediaRequestHeaders(agent, m_requestHeaders);
    m_mediaSent = true;
    auto opened = co_await m_engine->open(url, media);
    if (!self || stale(gen)) co_return true;
    if (opened.isFailure()) co_return fail(opened.failure());

    if (live || m_startPosition <= 0) {
        m_resumeTarget = 0;
        m_resumeDeadline.reset();
    } else {
        m_resumeTarget = m_startPosition;
        m_resumeDeadline = now() + 30 * kSecond;
        m_lastResumeSeek = now();
        detach(seekTo(m_startPosition));
    }
    m_progressArmed = m_resumeTarget == 0;
    if (!live) m_progressTimer = after(20000, [this] { saveProgressIfMoved(); }, true);
    armControlsHide();
    startLiveTick();
    armNoVideoWatchdog(gen);
    co_return true;
}

QCoro::Task<void> PlayerController::retryPlayback(quint64 gen, QString errorText) {
    if (stale(gen) || m_retryOwner == gen) co_return;
    QPointer self(this);
    m_retryOwner = gen;
    for (;;) {
        if (!self || stale(gen)) break;
        if (++m_attempts > m_attemptCap) {
            m_opening = false;
            failPlayback(errorText);
            break;
        }
        const bool sameAddress = isRateLimited(errorText) && m_rateLimitRetries < 3;
        co_await waitRetryDelay(gen, retryDelay(errorText, sameAddress ? m_rateLimitRetries + 1 : 0));
        // A stream that started while we waited is not torn down again.
        if (!self || stale(gen) || !m_opening) break;
        if (sameAddress) {
            ++m_rateLimitRetries;
        } else {
            m_rateLimitRetries = 0;
            auto next = m_cursor.advance(rounds(), m_engine->isLibmpv(), int(m_candidates.size()));
            if (!next) {
                m_opening = false;
                failPlayback(errorText);
                break;
            }
            m_cursor = *next;
        }
        m_noVideoSecondChance = false;
        const int total = std::max(1, rounds() * int(m_candidates.size()) * variants());
        update([&](PlayerState &s) {
            s.buffering = true;
            s.errorMessage.clear();
            s.retryTotal = total;
            s.retryAttempt = std::min(m_attempts, total);
        });
        co_await openStream(gen);
        if (!self) co_return;
        // The attempt may have failed while its open was still being answered: the engine's end
        // of the file can come before the reply to the open's last command. Its own words decide
        // the next step (a refused open that was rate limited stays on its address).
        if (!m_attempt.isClosed()) break;
        errorText = m_attempt.text();
    }
    if (self && m_retryOwner == gen) m_retryOwner.reset();
}

QCoro::Task<void> PlayerController::waitRetryDelay(quint64 gen, std::chrono::milliseconds delay) {
    if (delay.count() <= 0 || stale(gen)) co_return;
    cancelRetryDelay();
    Completion waiter;
    m_retryDelayWaiter = waiter;
    m_retryDelayTimer = after(delay.count(), [this] { cancelRetryDelay(); });
    co_await waiter;
}

void PlayerController::cancelRetryDelay() {
    m_retryDelayTimer.reset();
    if (m_retryDelayWaiter) std::exchange(m_retryDelayWaiter, std::nullopt)->complete();
}

void PlayerController::failPlayback(const QString &errorText) {
    const PlayerFailureCode code = failureCodeFor(classifyFailure(errorText));
    if (code == PlayerFailureCode::credentialsRejected && m_loginless)
        failWithMessage(text(QStringLiteral("player_error_refused_playlist")), code);
    else
        failWithMessage(text(failureMessageKey(code)), code);
}

void PlayerController::failWithMessage(const QString &message, PlayerFailureCode code) {
    if (m_closed) return;
    if (m_streamId) {
        Json p = itemParams();
        p["reason"] = toStd(failureReason(code));
        logEvent(QString::fromUtf8("watch_error"), p);
    }
    logStartLatency(false);
    m_liveBufferingTimer.reset();
    m_reconnectTimer.reset();
    m_playedSinceReconnect.reset();
    update([&](PlayerState &s) {
        s.buffering = false;
        s.reconnecting = false;
        s.audioOnly = false;
        s.retryAttempt = 0;
        s.retryTotal = 0;
        s.errorMessage = message;
    });
    detach(m_engine->stop());
}

void PlayerController::armNoVideoWatchdog(quint64 gen) {
    m_noVideoTimer.reset();
    if (!m_opening) return;
    m_noVideoTimer = after(6000, [this, gen] { onNoVideoTimeout(gen); });
}

void PlayerController::onNoVideoTimeout(quint64 gen) {
    if (stale(gen) || !m_opening) return;
    const EngineSnapshot snap = m_engine->snapshot();
    if (snap.videoWidth >= 1 || snap.pictureWidth >= 1) {
        markStarted();
        return;
    }
    auto hasReal = [](const std::vector<MediaTrack> &l) {
        return std::any_of(l.begin(), l.end(), [](const MediaTrack &t) { return t.isReal(); });
    };
    const bool realVideo = hasReal(snap.tracks.video);
    if (!realVideo && hasReal(snap.tracks.audio) && snap.playing && m_positionAdvances >= 2) {
        update([](PlayerState &s) { s.audioOnly = true; });
        markStarted();
        return;
    }
    if (!m_state.buffering || m_noVideoSecondChance) {
        if (!realVideo && m_cursor.hwdecAuto) m_cursor.hwdecAuto = false;
        m_attempt.close(QString::fromUtf8("no video after timeout"));
        detach(retryPlayback(gen, m_attempt.text()));
        return;
    }
    m_noVideoSecondChance = true;
    armNoVideoWatchdog(gen);
}

void PlayerController::markStarted() {
    m_opening = false;
    logStartLatency(true);
    checkLiveItemIsFile();
    if (isLiveItem() && !m_liveRecorded && m_streamId) {
        m_liveRecorded = true;
        if (m_continueWatching) detach(m_continueWatching->saveProgress(0, *m_streamId, StreamType::live, std::nullopt, std::nullopt));
    }
    m_noVideoTimer.reset();
    if (m_state.retryAttempt != 0 || m_state.reconnecting)
        update([](PlayerState &s) {
            s.reconnecting = false;
            s.retryAttempt = 0;
            s.retryTotal = 0;
        });
    if (m_reconnectAttempts > 0) m_playedSinceReconnect = 0;
    // libmpv may report the end of a live stream before its first picture (a file it cannot read
    // on); the end was ignored while opening, so it counts now.
    if (isLive() && m_state.completed) scheduleLiveReconnect();
}

void PlayerController::logStartLatency(bool success) {
    if (!m_openStartedAt) return;
    const int64_t started = *std::exchange(m_openStartedAt, std::nullopt);
    Json p = Json::object();
    if (m_contentType) p["content_type"] = toStd(toName(*m_contentType));
    else p["content_type"] = nullptr;
    p["latency_ms"] = (now() - started) / 1000;
    p["success"] = success;
    logEvent(QString::fromUtf8("playback_start_latency"), p);
}

QCoro::Task<void> PlayerController::reconnectLive(bool keepReconnecting, std::optional<int64_t> startPosition) {
    if (!m_streamId || m_candidates.isEmpty() || m_closed) co_return;
    ++m_startGeneration;
    resetLiveDetector();
    m_openStartedAt.reset();
    if (startPosition && !isLive()) {
        m_startPosition = *startPosition;
        m_progressArmed = false;
        m_lastSavedPosition = *startPosition;
    }
    co_await beginOpen(keepReconnecting);
}

QCoro::Task<void> PlayerController::seekTo(int64_t position) { co_await m_engine->seek(position); }

// ---- device access ------------------------------------------------------------------------------

bool PlayerController::isBlocked(const std::optional<PlaybackAccess> &a) const {
    return a && a->device && a->device->status == DeviceAccessStatus::blocked && m_flags &&
           m_flags->isEnabled(QString::fromUtf8("device_limit_enabled"));
}

bool PlayerController::hasRecentPass() const {
    return m_lastVerdictAt && !m_lastVerdictBlocked && now() - *m_lastVerdictAt < 60 * kSecond;
}

QCoro::Task<std::optional<PlaybackAccess>> PlayerController::checkPlaybackAccess() {
    if (!m_heartbeat) co_return std::nullopt;
    QPointer self(this);
    auto heartbeat = m_heartbeat;
    auto r = co_await heartbeat->call();
    if (!self || m_closed || r.isFailure() || !r.value()) co_return std::nullopt;
    const PlaybackAccess access = *r.value();
    if (access.device && m_deviceAccess) m_deviceAccess->applyVerdict(*access.device);
    m_lastVerdictAt = now();
    m_lastVerdictBlocked = access.device && access.device->status == DeviceAccessStatus::blocked;
    co_return access;
}

QCoro::Task<std::optional<PlaybackAccess>> PlayerController::prefetchStep() {
    QPointer self(this);
    bool guest = false;
    if (m_guestMode) {
        auto g = m_guestMode;
        auto r = co_await g->isGuestModeActive();
        if (!self || m_closed) co_return std::nullopt;
        guest = r.isSuccess() && r.value();
    }
    if (guest) co_return std::nullopt;
    {
        auto awaited = co_await checkPlaybackAccess();
        co_return awaited;
    }
}

void PlayerController::prefetchPlaybackAccess() {
    if (m_closed || m_prefetchedAccess || hasRecentPass()) return;
    m_prefetchedAt = now();
    m_prefetchedAccess = SharedTask<std::optional<PlaybackAccess>>(prefetchStep());
}

QCoro::Task<void> PlayerController::runAccessHeartbeat() {
    QPointer self(this);
    auto access = co_await checkPlaybackAccess();
    if (!self || m_closed) co_return;
    if (isBlocked(access)) {
        stop();
        update([](PlayerState &s) { s.deviceBlocked = true; });
    }
}

// ---- controls, volume ---------------------------------------------------------------------------

void PlayerController::resume() {
    m_stopped = false;
    armLiveResumeCheck();
    detach(m_engine->play());
}

void PlayerController::togglePlayPause() {
    armControlsHide();
    if (m_state.playing) stop();
    else resume();
}

void PlayerController::pauseInBackground(QWindow::Visibility visibility) {
    const bool background = visibility == QWindow::Minimized || visibility == QWindow::Hidden;
    if (background && m_state.playing && !m_closed) stop();
}

void PlayerController::stop() {
    m_stopped = true;
    m_liveResumeCheck.reset();
    detach(m_engine->pause());
}

void PlayerController::restartFromStart() {
    if (isLive()) return;
    endResumeGuard();
    m_startPosition = 0;
    armControlsHide();
    detach(seekTo(0));
}

void PlayerController::armControlsHide() {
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
    if (clamped != m_state.volume) update([&](PlayerState &s) { s.volume = clamped; });
    detach(m_engine->setVolume(double(clamped)));
}

void PlayerController::toggleMute() {
    if (m_state.volume >= 1) {
        m_volumeBeforeMute = m_state.volume;
        setVolume(0);
    } else {
        setVolume(m_volumeBeforeMute < 1 ? 100 : m_volumeBeforeMute);
    }
}

// ---- engine events ------------------------------------------------------------------------------

void PlayerController::onPosition(int64_t position) {
    if (m_opening) {
        if (m_lastOpeningPosition && *m_lastOpeningPosition < position) ++m_positionAdvances;
        m_lastOpeningPosition = position;
    }
    update([&](PlayerState &s) { s.position = position; });
    if (position > 0) checkLiveItemIsFile();
    runResumeGuard(position);
}

void PlayerController::runResumeGuard(int64_t position) {
    if (m_resumeTarget == 0) return;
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
    if (!m_atTargetSince) m_atTargetSince = now();
    if (now() - *m_atTargetSince < 8 * kSecond) return;
    endResumeGuard();
}

void PlayerController::reseekResume() {
    if (m_resumeTarget == 0 || m_state.duration <= 0 || m_resumeTarget >= m_state.duration) return;
    m_lastResumeSeek = now();
    detach(seekTo(m_resumeTarget));
}

void PlayerController::endResumeGuard() {
    if (m_resumeTarget == 0) return;
    m_resumeTarget = 0;
    m_resumeDeadline.reset();
    m_lastResumeSeek.reset();
    m_atTargetSince.reset();
    m_lastSavedPosition = m_state.position;
    m_progressArmed = true;
}

void PlayerController::onDuration(int64_t duration) {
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
        m_cursor.candidateIndex >= m_candidates.size())
        return;
    if (!isMediaFileAddress(m_candidates[m_cursor.candidateIndex])) return;
    m_liveItemIsFile = true;
    m_liveTick.reset();
    m_liveResumeCheck.reset();
    cancelLiveTimers();
    m_reconnectAttempts = 0;
    update([](PlayerState &s) {
        s.isLive = false;
        s.lag = 0;
        s.reconnecting = false;
    });
}

void PlayerController::onPlaying(bool playing) {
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
    endWatchPeriod();
    if (isLive()) scheduleLiveReconnect();
}

void PlayerController::onBuffering(bool buffering) {
    update([&](PlayerState &s) { s.buffering = buffering; });
    if (m_opening) return;
    if (isLive()) {
        m_liveBufferingTimer.reset();
        if (buffering)
            m_liveBufferingTimer = after(15000, [this] {
                if (!m_closed && m_state.buffering && m_state.playing) scheduleLiveReconnect();
            });
    }
    if (!buffering && m_bufferingSince) {
        ++m_rebufferCount;
        m_stallTotal += now() - *std::exchange(m_bufferingSince, std::nullopt);
    } else if (buffering && !m_bufferingSince) {
        m_bufferingSince = now();
    }
}

void PlayerController::onTracks(const TrackLists &tracks) {
    update([&](PlayerState &s) { s.tracks = tracks; });
    applyVideoDefault(tracks);
    applyAudioChoice(tracks);
    applySubtitleChoice(tracks);
}

void PlayerController::onTrack(const TrackSelection &track) {
    update([&](PlayerState &s) { s.track = track; });
    applySubtitleChoice(m_state.tracks);
}

void PlayerController::onVideoWidth(int width) {
    if (width <= 0) return;
    if (m_state.audioOnly) update([](PlayerState &s) { s.audioOnly = false; });
    if (m_opening) markStarted();
}

void PlayerController::onVolume(double volume) {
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
    if (!isRateLimited(raw) && (isSourceFailure(t) || !isDecoderFailure(t))) m_cursor.hwdecAuto = false;
    // A retry loop already running for this open finds the closed attempt when its open returns.
    detach(retryPlayback(m_openGeneration, m_attempt.text()));
}

// ---- progress and watch events ------------------------------------------------------------------

void PlayerController::onWatchTick() {
    if (m_closed || !m_state.playing || m_state.buffering || !m_streamId) return;
    m_watchedSecs += 5;
    m_heartbeatSecs += 5;
    if (!m_isGuest) m_accessTickSecs += 5;
    if (!m_meaningfulSent && m_watchedSecs >= 30) {
        m_meaningfulSent = true;
        logEvent(QString::fromUtf8("watch_meaningful"), itemParams());
    }
    if (m_heartbeatSecs >= 60) logHeartbeat();
    if (!m_isGuest && m_accessTickSecs >= 60) {
        m_accessTickSecs = 0;
        detach(runAccessHeartbeat());
    }
}

void PlayerController::saveProgressIfMoved() {
    if (!m_progressArmed || isLiveItem() || m_state.position <= 0) return;
    const int64_t moved = (m_state.position - m_lastSavedPosition) / kSecond;
    if (std::abs(moved) < 1) return;
    m_lastSavedPosition = m_state.position;
    saveProgress(m_state.position);
}

void PlayerController::saveProgress(int64_t position) {
    if (!m_continueWatching || !m_streamId || !m_contentType || isLiveItem()) return;
    detach(m_continueWatching->saveProgress(int(position / kSecond), *m_streamId, *m_contentType,
                                            int(m_state.duration / kSecond), m_seriesId));
}

void PlayerController::logHeartbeat() {
    if (m_heartbeatSecs == 0 || !m_streamId) return;
    Json p = itemParams();
    p["elapsed_sec"] = std::exchange(m_heartbeatSecs, 0);
    logEvent(QString::fromUtf8("watch_heartbeat"), p);
}

void PlayerController::logRebuffer() {
    if (m_bufferingSince) {
        ++m_rebufferCount;
        m_stallTotal += now() - *std::exchange(m_bufferingSince, std::nullopt);
    }
    if (m_rebufferCount > 0) {
        Json p = itemParams();
        p["count"] = m_rebufferCount;
        p["total_stall_ms"] = m_stallTotal / 1000;
        logEvent(QString::fromUtf8("player_rebuffer"), p);
    }
    m_rebufferCount = 0;
    m_stallTotal = 0;
}

void PlayerController::endWatchPeriod() {
    if (!m_streamId) return;
    logHeartbeat();
    if (m_watchedSecs > 0) {
        Json p = itemParams();
        p["watched_sec"] = m_watchedSecs;
        p["duration_sec"] = m_state.duration / kSecond;
        logEvent(QString::fromUtf8("watch_complete"), p);
    }
    logRebuffer();
    m_watchedSecs = 0;
    m_meaningfulSent = false;
}

// ---- tracks -------------------------------------------------------------------------------------

void PlayerController::selectTrack(TrackKind kind, MediaTrack track) { detach(m_engine->setTrack(kind, std::move(track))); }

void PlayerController::applyVideoDefault(const TrackLists &tracks) {
    if (m_state.track.video.id != QLatin1String("no")) return;
    for (const auto &t : tracks.video)
        if (t.isReal()) {
            selectTrack(TrackKind::video, t);
            return;
        }
}

void PlayerController::applyAudioChoice(const TrackLists &tracks) {
    if (m_audioChoiceSettled) return;
    const QString wanted = m_trackChoice && m_trackChoice->audioLanguage ? *m_trackChoice->audioLanguage : m_preferredLanguage;
    for (const auto &t : tracks.audio) {
        if (!t.isReal()) continue;
        auto d = detectTrackLanguage(t);
        if (!d || d->code != wanted) continue;
        m_audioChoiceSettled = true;
        if (t.id != m_state.track.audio.id) selectTrack(TrackKind::audio, t);
        return;
    }
}

void PlayerController::applySubtitleChoice(const TrackLists &tracks) {
    if (m_subtitleChoiceSettled) return;
    std::vector<MediaTrack> real;
    for (const auto &t : tracks.subtitle)
        if (t.isReal()) real.push_back(t);
    const auto &choice = m_trackChoice;
    const bool remembered = choice && (choice->subtitlesOff || choice->subtitleLanguage);
    if (!remembered) {
        if (real.empty()) return;
        const MediaTrack &sel = m_state.track.subtitle;
        if (sel.isReal()) {
            auto d = detectTrackLanguage(sel);
            if (!d || d->qualifier != QLatin1String("forced")) {
                m_subtitleChoiceSettled = true;
                return;
            }
        }
        const MediaTrack &audio = m_state.track.audio;
        if (!audio.isReal()) return;
        if (auto d = detectTrackLanguage(audio); d && d->code == m_preferredLanguage) {
            m_subtitleChoiceSettled = true;
            return;
        }
        for (const auto &t : real) {
            auto d = detectTrackLanguage(t);
            if (d && d->code == m_preferredLanguage && d->qualifier != QLatin1String("forced")) {
                m_subtitleChoiceSettled = true;
                selectTrack(TrackKind::subtitle, t);
                return;
            }
        }
        return;
    }
    if (choice->subtitlesOff) {
        m_subtitleChoiceSettled = true;
        selectTrack(TrackKind::subtitle, MediaTrack::noTrack());
        return;
    }
    if (auto t = findSubtitleTrack(real, *choice->subtitleLanguage, choice->subtitleQualifier)) {
        m_subtitleChoiceSettled = true;
        selectTrack(TrackKind::subtitle, *t);
    }
}

void PlayerController::rememberTrackChoice(const std::function<TrackChoice(TrackChoice)> &updateChoice) {
    const TrackChoice next = updateChoice(m_trackChoice.value_or(TrackChoice{}));
    m_trackChoice = next;
    if (!m_saveTrackChoice) return;
    if (m_trackChoiceKey) detach(m_saveTrackChoice->call(*m_trackChoiceKey, next));
    detach(m_saveTrackChoice->call(TrackChoice::kGlobalKey, next));
}

void PlayerController::selectAudioTrack(const MediaTrack &track) {
    selectTrack(TrackKind::audio, track);
    rememberTrackChoice([&](TrackChoice c) {
        if (auto d = detectTrackLanguage(track)) c.audioLanguage = d->code;
        return c;
    });
}

void PlayerController::selectSubtitleTrack(const MediaTrack &track) {
    selectTrack(TrackKind::subtitle, track);
    m_subtitleChoiceSettled = true;
    rememberTrackChoice([&](TrackChoice c) {
        const auto d = track.isReal() ? detectTrackLanguage(track) : std::nullopt;
        c.subtitleLanguage = d ? std::optional(d->code) : std::nullopt;
        c.subtitleQualifier = d ? d->qualifier : QString();
        c.subtitlesOff = track.id == QLatin1String("no");
        return c;
    });
}

// ---- live ---------------------------------------------------------------------------------------

void PlayerController::startLiveTick() {
    if (!isLive()) return;
    m_liveTick = after(1000, [this] { onLiveTick(); }, true);
}

void PlayerController::onLiveTick() {
    const int64_t position = m_state.position;
    const int64_t t = now();
    if (m_playedSinceReconnect && m_lastTickPosition && position > *m_lastTickPosition && m_state.playing &&
        !m_state.buffering) {
        // A jump counts as one tick's worth.
        *m_playedSinceReconnect += std::min(position - *m_lastTickPosition, 2 * kSecond);
        if (*m_playedSinceReconnect >= 30 * kSecond) {
            m_playedSinceReconnect.reset();
            m_reconnectAttempts = 0;
        }
    }
    checkLiveStall(position);
    if (m_closed) return;
    if (!m_lagAnchorTime) {
        m_lagAnchorPosition = position;
        m_lagAnchorTime = t;
        return;
    }
    const int64_t expected = *m_lagAnchorPosition + (t - *m_lagAnchorTime);
    if (position < expected) {
        const int64_t lag = expected - position;
        if (std::abs(lag - m_state.lag) > 999'999) update([&](PlayerState &s) { s.lag = lag; });
    } else {
        m_lagAnchorPosition = position;
        m_lagAnchorTime = t;
        if (m_state.lag != 0) update([](PlayerState &s) { s.lag = 0; });
    }
}

void PlayerController::checkLiveStall(int64_t position) {
    if (m_lastTickPosition && *m_lastTickPosition == position && m_state.playing && !m_state.buffering && !m_opening) {
        if (++m_samePositionTicks >= 15) {
            m_samePositionTicks = 0;
            scheduleLiveReconnect();
        }
        return;
    }
    m_lastTickPosition = position;
    m_samePositionTicks = 0;
}

void PlayerController::scheduleLiveReconnect() {
    if (m_closed || !isLive() || m_opening || m_reconnectTimer || !m_state.errorMessage.isEmpty()) return;
    m_liveBufferingTimer.reset();
    m_playedSinceReconnect.reset();
    if (m_reconnectAttempts >= 5) {
        failWithMessage(text(failureMessageKey(PlayerFailureCode::streamLost)), PlayerFailureCode::streamLost);
        return;
    }
    const int64_t delay = std::min<int64_t>(int64_t(1) << m_reconnectAttempts, 8);
    ++m_reconnectAttempts;
    update([](PlayerState &s) { s.reconnecting = true; });
    m_reconnectTimer = after(delay * 1000, [this] {
        // Released on the next turn of the loop: this lambda belongs to the timer being dropped.
        QMetaObject::invokeMethod(this, [this] { m_reconnectTimer.reset(); }, Qt::QueuedConnection);
        if (!m_closed) detach(reconnectLive(true));
    });
}

void PlayerController::resetLiveDetector() {
    m_samePositionTicks = 0;
    m_lastTickPosition.reset();
    m_lagAnchorPosition = 0;
    m_lagAnchorTime.reset();
    m_liveTick.reset();
    m_liveResumeCheck.reset();
    m_noVideoTimer.reset();
}

void PlayerController::cancelLiveTimers() {
    m_liveBufferingTimer.reset();
    m_reconnectTimer.reset();
    m_playedSinceReconnect.reset();
}

void PlayerController::reconnectToLiveEdge() {
    if (!isLive() || !m_streamId) return;
    cancelLiveTimers();
    m_reconnectAttempts = 0;
    detach(reconnectLive(false));
}

void PlayerController::armLiveResumeCheck() {
    m_liveResumeCheck.reset();
    if (!isLive()) return;
    const int64_t remembered = m_state.position;
    m_liveResumeCheck = after(5000, [this, remembered] {
        if (m_closed) return;
        if (m_state.playing && remembered >= m_state.position)
            QMetaObject::invokeMethod(this, [this] { reconnectToLiveEdge(); }, Qt::QueuedConnection);
    });
}

void PlayerController::reloadCurrentItem() {
    if (!m_streamId) return;
    cancelLiveTimers();
    m_reconnectAttempts = 0;
    const std::optional<int64_t> at = m_state.position >= 10 * kSecond ? std::optional(m_state.position) : std::nullopt;
    detach(reconnectLive(false, at));
}

void PlayerController::seekBy(int64_t offset) {
    if (isLive() || !m_contentType) return;
    endResumeGuard();
    const int64_t t = now();
    const int64_t base = m_seekTarget && m_seekTargetAt && t - *m_seekTargetAt <= 1'499'999 ? *m_seekTarget : m_state.position;
    int64_t target = std::max<int64_t>(0, base + offset);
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
        s.seekFlashCount = s.seekFlashCount + 1;
    });
    detach(seekTo(target));
}

// ---- close --------------------------------------------------------------------------------------

QCoro::Task<void> PlayerController::close() {
    if (m_closed) co_return;
    m_watchTick.reset();
    cancelLiveTimers();
    endWatchPeriod();
    ++m_openGeneration;
    m_opening = false;
    cancelRetryDelay();
    m_progressTimer.reset();
    m_controlsTimer.reset();
    m_liveTick.reset();
    m_liveResumeCheck.reset();
    m_noVideoTimer.reset();
    m_subscriptions.clear();
    detach(m_engine->pause());
    // Nothing new to save when the last save (a pause or the sleep timer) was at this position.
    if (m_progressArmed && m_state.position >= kSecond && m_state.position != m_lastSavedPosition) saveProgress(m_state.position);
    m_sleepTimer.reset();
    m_pointerTimer.reset();
    if (m_screenSaver && m_state.playing) m_screenSaver->setInhibited(false);
    m_closed = true;
    co_return;
}

}  // namespace brevlin
