// The player controller's opening steps: one open of the current candidate, the retry driver that
// walks the retry plan after a failed attempt, the no-video watchdog, the start of playback and
// the final failures.

#include "app/player/PlayerController.h"

#include "app/core/AppLogger.h"
#include "app/player/EngineOptions.h"
#include "app/player/PlayerTask.h"
#include "app/player/engine/StreamAddress.h"

namespace brevlin {

// Starts a new open under a fresh generation number, which is handed to each later step so that a
// step resuming after a newer open has begun can notice it through stale(gen) and leave. The first
// attempt is made here; if it closes m_attempt, the retry driver takes over with the text stored
// there.
QCoro::Task<void> PlayerController::beginOpen(bool keepReconnecting) {
    m_opening = true;
    m_retryOwner.reset();
    // With keepReconnecting the cursor stays on its address, round and decoder mode, while the
    // attempt budget still starts afresh. Passing isLibmpv() as the decoder switch doubles the
    // plan for that engine.
    m_retry.begin(int(m_candidates.size()), m_engine->isLibmpv(), keepReconnecting);
    m_noVideoSecondChance = false;
    m_tracks.restart();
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
    // The controller can be destroyed while a coroutine is suspended, so this guard must be tested
    // after a co_await before any member is touched.
    QPointer self(this);
    co_await openStream(gen);
    if (!self) co_return;
    // Failed while the open was answered, or the open itself was refused.
    if (m_attempt.isClosed()) co_await retryPlayback(gen, m_attempt.text());
}

// Runs one attempt in the order options, stop, open. False means an engine command failed and
// m_attempt holds its text; true also covers a stale generation and a missing candidate. The
// callers here ignore the result and look at m_attempt.isClosed() instead.
QCoro::Task<bool> PlayerController::openStream(quint64 gen) {
    QPointer self(this);
    m_noVideoTimer.reset();
    m_lastOpeningPosition.reset();
    m_positionAdvances = 0;
    m_mediaSent = false;
    // Reopened for this attempt; otherwise the previous attempt's failure would be taken for this
    // one's and trigger another retry.
    m_attempt.reset();
    if (stale(gen)) co_return true;
    // Reached for instance with an empty candidate list. The failure is final: m_attempt stays
    // open, so the callers see nothing to retry.
    if (m_retry.cursor().candidateIndex >= m_candidates.size()) {
        m_opening = false;
        failWithMessage(text(failureMessageKey(PlayerFailureCode::playbackFailed)), PlayerFailureCode::playbackFailed);
        co_return true;
    }
    const QString url = m_candidates[m_retry.cursor().candidateIndex];
    const bool live = isLive();
    const QString agent = userAgentFor(m_requestHeaders, m_retry.cursor().round);
    // The log gets the normalized text, but the attempt keeps the raw message, because the retry
    // plan and the failure classification read it.
    auto fail = [&](const Failure &f) {
        logError(QString::fromUtf8("Failed to open stream: ") + normalizeErrorText(f.message), kTag);
        m_attempt.close(f.message);
        return false;
    };
    // Named first: g++ 12 destroys an aggregate temporary inside a co_await expression twice.
    EngineOptionInputs inputs{.reconnect = true,
                              .requestHeaders = m_requestHeaders,
                              .hwdecAuto = m_retry.cursor().hwdecAuto,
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
    // Set before the await, so code that runs while the open is still being answered already sees
    // it.
    m_mediaSent = true;
    auto opened = co_await m_engine->open(url, media);
    if (!self || stale(gen)) co_return true;
    if (opened.isFailure()) co_return fail(opened.failure());

    if (live || m_startPosition <= 0) {
        m_resumeTarget = 0;
        m_resumeDeadline.reset();
    } else {
        // The seek to the start position is sent off without being awaited; the target, a deadline
        // 30 seconds ahead and the time of this seek are stored first for whoever follows the
        // resume.
        m_resumeTarget = m_startPosition;
        m_resumeDeadline = now() + 30 * kSecond;
        m_lastResumeSeek = now();
        detachPlayerTask(seekTo(m_startPosition));
    }
    // Armed at once only when there is no resume. With a start position of 90 seconds the target
    // is nonzero, so this starts out false.
    m_progressArmed = m_resumeTarget == 0;
    if (!live) m_progressTimer = after(20000, [this] { saveProgressIfMoved(); }, true);
    armControlsHide();
    startLiveTick();
    armNoVideoWatchdog(gen);
    co_return true;
}

// Drives the retries of one generation: ask the plan for a step, wait, move the cursor, open
// again, and repeat while the attempt ends closed. m_retryOwner admits one driver per generation,
// so a second call for the same one returns at once.
QCoro::Task<void> PlayerController::retryPlayback(quint64 gen, QString errorText) {
    if (stale(gen) || m_retryOwner == gen) co_return;
    QPointer self(this);
    m_retryOwner = gen;
    for (;;) {
        if (!self || stale(gen)) break;
        const auto step = m_retry.next(errorText);
        if (!step) {
            // Cleared before the failure is shown, so a watchdog that still fires finds nothing
            // opening and does nothing.
            m_opening = false;
            failPlayback(errorText);
            break;
        }
        if (!stale(gen)) co_await m_retry.wait(step->delay);
        // A stream that started while we waited is not torn down again.
        if (!self || stale(gen) || !m_opening) break;
        // The cursor moves only after the wait; a stream that starts in the meantime therefore
        // keeps the address and decoder mode it is playing with.
        if (!m_retry.take(*step)) {
            m_opening = false;
            failPlayback(errorText);
            break;
        }
        m_noVideoSecondChance = false;
        update([&](PlayerState &s) {
            s.buffering = true;
            s.errorMessage.clear();
            s.retryTotal = m_retry.total();
            s.retryAttempt = m_retry.attempt();
        });
        co_await openStream(gen);
        if (!self) co_return;
        // The attempt may have failed while its open was still being answered: the engine's end
        // of the file can come before the reply to the open's last command. Its own words decide
        // the next step (a refused open that was rate limited stays on its address).
        if (!m_attempt.isClosed()) break;
        errorText = m_attempt.text();
    }
    // A newer open may have put its own driver in place by now, so only this generation's
    // ownership is released. After that, a later failure of the same generation can start the
    // driver again.
    if (self && m_retryOwner == gen) m_retryOwner.reset();
}

// The engine's text is classified into a code, which picks the message. When m_loginless is set,
// rejected credentials keep their code but show the playlist wording.
void PlayerController::failPlayback(const QString &errorText) {
    const PlayerFailureCode code = failureCodeFor(classifyFailure(errorText));
    if (code == PlayerFailureCode::credentialsRejected && m_loginless)
        failWithMessage(text(QStringLiteral("player_error_refused_playlist")), code);
    else
        failWithMessage(text(failureMessageKey(code)), code);
}

// Ends playback with a message on screen. The callers here clear m_opening first, since this
// method leaves it alone. The engine's stop is not awaited, so the state already shows the failure
// while the engine is still stopping.
void PlayerController::failWithMessage(const QString &message, PlayerFailureCode code) {
    if (m_closed) return;
    if (m_streamId) {
        Json p = itemParams();
        p["reason"] = toStd(failureReason(code));
        logEvent(QString::fromUtf8("watch_error"), p);
    }
    m_watch.logStartLatency(false, m_contentType);
    m_liveBufferingTimer.reset();
    m_reconnectTimer.reset();
    m_live.stopCountingPlay();
    update([&](PlayerState &s) {
        s.buffering = false;
        s.reconnecting = false;
        s.audioOnly = false;
        s.retryAttempt = 0;
        s.retryTotal = 0;
        s.errorMessage = message;
    });
    detachPlayerTask(m_engine->stop());
}

void PlayerController::armNoVideoWatchdog(quint64 gen) {
    m_noVideoTimer.reset();
    // Playback may have been marked as started while the open was being answered; no watchdog is
    // needed then.
    if (!m_opening) return;
    m_noVideoTimer = after(6000, [this, gen] { onNoVideoTimeout(gen); });
}

// Decides an attempt that has not been marked as started after six seconds: a picture or proven
// sound counts as started, a stream still buffering gets one more period, and anything else is
// closed and retried.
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
    // Sound alone counts only with no real video track, a real audio track, the engine playing and
    // the position having advanced at least twice in this attempt.
    if (!realVideo && hasReal(snap.tracks.audio) && snap.playing && m_positionAdvances >= 2) {
        update([](PlayerState &s) { s.audioOnly = true; });
        markStarted();
        return;
    }
    // A stream that still buffers is given up after two periods, 12 seconds in all; one that no
    // longer buffers yet shows no picture fails after the first 6.
    if (!m_state.buffering || m_noVideoSecondChance) {
        // Changed before the retry, so the plan advances from a cursor whose automatic hardware
        // decoding is already off.
        if (!realVideo && m_retry.cursor().hwdecAuto) m_retry.cursor().hwdecAuto = false;
        m_attempt.close(QString::fromUtf8("no video after timeout"));
        detachPlayerTask(retryPlayback(gen, m_attempt.text()));
        return;
    }
    m_noVideoSecondChance = true;
    armNoVideoWatchdog(gen);
}

// Clearing m_opening is what makes a retry driver leave after its wait and turns a pending
// watchdog into a no-op.
void PlayerController::markStarted() {
    m_opening = false;
    m_watch.logStartLatency(true, m_contentType);
    checkLiveItemIsFile();
    if (isLiveItem() && !m_liveRecorded && m_streamId) {
        // The flag keeps later starts, such as those after a reconnect, from recording the live
        // item again.
        m_liveRecorded = true;
        if (m_continueWatching) detachPlayerTask(m_continueWatching->saveProgress(0, *m_streamId, StreamType::live, std::nullopt, std::nullopt));
    }
    m_noVideoTimer.reset();
    if (m_state.retryAttempt != 0 || m_state.reconnecting)
        update([](PlayerState &s) {
            s.reconnecting = false;
            s.retryAttempt = 0;
            s.retryTotal = 0;
        });
    m_live.reconnectedStreamStarted();
    // libmpv may report the end of a live stream before its first picture (a file it cannot read
    // on); the end was ignored while opening, so it counts now.
    if (isLive() && m_state.completed) scheduleLiveReconnect();
}

// Opens the current candidates again, also for items that are not live: for those a given position
// becomes the start position, and openStream seeks to it. Does nothing without a stream id or
// candidates, or once the controller is closed.
QCoro::Task<void> PlayerController::reconnectLive(bool keepReconnecting, std::optional<int64_t> startPosition) {
    if (!m_streamId || m_candidates.isEmpty() || m_closed) co_return;
    ++m_startGeneration;
    resetLiveDetector();
    m_watch.forgetOpenStart();
    if (startPosition && !isLive()) {
        m_startPosition = *startPosition;
        m_progressArmed = false;
        m_lastSavedPosition = *startPosition;
    }
    co_await beginOpen(keepReconnecting);
}

}  // namespace brevlin
