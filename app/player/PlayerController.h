#pragma once
// The state holder behind the player: it drives one PlaybackBackend and publishes one immutable
// PlayerState. It composes the parts that keep their own state: the retry plan of an open, the
// device-access check, the track chooser, the watch report and the live stall watch; the opening
// steps are in PlayerControllerOpening.cpp, the screen's operations in PlayerControllerScreen.cpp.
//
// Threads: UI thread only; no locks. Every step that continues after an await checks that the
// controller still lives and is not closed, and the opening steps also check their generation
// (startGeneration per startPlayback/reconnect, openGeneration per open and at close), so a late
// answer of an old open, heartbeat, track-choice load or timer changes nothing.
// Lifetime: close() stops every timer and subscription and emits nothing afterwards; the engine
// is disposed by its owner after close. Timers run on the injected Clock.

#include "app/core/Clock.h"
#include "app/player/PlayerEnums.h"
#include "app/records/CollectionRecords.h"
#include "app/records/ContentTypes.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/player/FailurePlan.h"
#include "app/player/LiveStallWatch.h"
#include "app/player/PlaybackAccessCheck.h"
#include "app/player/PlayerServices.h"
#include "app/player/PlayerState.h"
#include "app/player/RetryPlan.h"
#include "app/player/TrackChooser.h"
#include "app/player/WatchReport.h"
#include "app/player/engine/AttemptRecord.h"
#include "app/player/engine/PlaybackBackend.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>

namespace brevlin {

struct PlayerControllerDeps {
    std::shared_ptr<PlaybackBackend> engine;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<AnalyticsService> analytics;
    std::shared_ptr<WatchProgressSink> continueWatching;
    std::shared_ptr<TrackChoiceReader> loadTrackChoice;
    std::shared_ptr<TrackChoiceWriter> saveTrackChoice;
    std::shared_ptr<ReportPlaybackHeartbeat> heartbeat;
    std::shared_ptr<DeviceAccessController> deviceAccess;
    std::shared_ptr<GuestModeTest> guestMode;
    std::shared_ptr<FeatureFlagSource> flags;
    std::shared_ptr<ScreenSaverInhibitor> screenSaver;
    std::function<QString(const QString &)> localize;  // a message key to its text
    QString deviceLanguage;                             // the device locale's language code
};

class PlayerController : public QObject {
    Q_OBJECT
public:
    explicit PlayerController(PlayerControllerDeps deps, QObject *parent = nullptr);
    ~PlayerController() override;

    const PlayerState &state() const { return m_state; }
    bool isClosed() const { return m_closed; }

    QCoro::Task<void> startPlayback(QStringList alternates, HeaderList requestHeaders, QString preferredLanguage,
                                    QString streamId, StreamType contentType, QString primary, int64_t startPosition = 0,
                                    std::optional<QString> seriesId = std::nullopt) {
        // Not a coroutine itself: g++ 12 destroys a braced or conditional temporary passed to a
        // coroutine inside a co_await expression twice; here callers' temporaries end safely.
        return doStartPlayback(std::move(alternates), std::move(requestHeaders), std::move(preferredLanguage),
                               std::move(streamId), contentType, std::move(primary), startPosition, seriesId.value_or(QString()));
    }
    QCoro::Task<void> reconnectLive(bool keepReconnecting = false, std::optional<int64_t> startPosition = std::nullopt);
    QCoro::Task<void> seekTo(int64_t position);
    void seekBy(int64_t offset);
    // Clears the stopped flag, arms the live resume check and tells the engine to play.
    void resume();
    void play() { resume(); }
    void togglePlayPause();
    void stop();
    // The window's visibility: minimised or hidden pauses a playing stream; a window that only
    // lost the focus (or is full screen, maximised, windowed) plays on.
    void pauseInBackground(QWindow::Visibility visibility);
    void restartFromStart();
    void pinControls();
    void releaseControls();
    void armControlsHide();
    void setVolume(int volume);
    void toggleMute();
    void reconnectToLiveEdge();
    void reloadCurrentItem();
    void armLiveResumeCheck();
    void prefetchPlaybackAccess();
    void failWithMessage(const QString &message, PlayerFailureCode code = PlayerFailureCode::playbackFailed);
    // The source has no username or password (a playlist): a refusal cannot be blamed on them.
    void setLoginless(bool loginless) { m_loginless = loginless; }

    // Track menus: select a track on the engine and remember the choice.
    void selectAudioTrack(const MediaTrack &track);
    void selectSubtitleTrack(const MediaTrack &track);
    void rememberTrackChoice(const std::function<TrackChoice(TrackChoice)> &update);

    // ---- the player screen's operations (PlayerControllerScreen.cpp) ----
    std::shared_ptr<PlaybackBackend> engine() const { return m_engine; }
    void toggleControls() { setControlsVisible(!m_state.controlsVisible); }
    void setControlsVisible(bool visible);
    // Pointer moves over the player; full-screen changes as the window reports them.
    void onPointerActivity();
    void onEnterFullScreen();
    void onLeaveFullScreen();
    // The seek bar: a drag moves the shown position, its end seeks there.
    void scrubTo(int64_t position);
    QCoro::Task<void> commitScrub();
    bool canChangeSpeed() const { return !isLive() && m_engine->isLibmpv(); }
    QCoro::Task<void> setSpeed(double speed);
    // None (or zero) switches the timer off.
    void setSleepTimer(std::optional<int64_t> duration);
    void setFit(VideoFit fit);
    // An online subtitle was applied: the stream's own subtitles go off.
    void useOnlineSubtitle();

    QCoro::Task<void> close();

    // Seen by tests.
    const QStringList &candidates() const { return m_candidates; }
    RetryCursor cursor() const { return m_retry.cursor(); }
    bool isOpening() const { return m_opening; }
    const std::optional<TrackChoice> &trackChoice() const { return m_tracks.choice(); }
    const std::optional<QString> &trackChoiceKey() const { return m_tracks.key(); }
    int reconnectAttempts() const { return m_live.reconnectAttempts(); }
    int attemptCap() const { return m_retry.attemptCap(); }

signals:
    void stateChanged();

private:
    using Timer = std::unique_ptr<TimerHandle>;
    static constexpr int64_t kSecond = 1'000'000;
    static inline const QString kTag = QStringLiteral("PlayerController");

    int64_t now() const { return m_clock->monotonicMicros(); }
    Timer after(int64_t ms, std::function<void()> fn, bool repeat = false);
    void emitState(PlayerState next);
    template <typename F>
    void update(F &&change) {
        PlayerState next = m_state;
        change(next);
        emitState(std::move(next));
    }
    QString text(const QString &key) const { return m_localize ? m_localize(key) : key; }
    // A live item plays as live unless its address turned out to be a file of known length.
    bool isLiveItem() const { return m_contentType == StreamType::live; }
    bool isLive() const { return isLiveItem() && !m_liveItemIsFile; }
    void checkLiveItemIsFile();
    bool stale(quint64 openGen) const { return m_closed || openGen != m_openGeneration; }
    Json itemParams() const;
    void logEvent(const QString &name, Json params);

    QCoro::Task<void> doStartPlayback(QStringList alternates, HeaderList requestHeaders, QString preferredLanguage,
                                      QString streamId, StreamType contentType, QString primary, int64_t startPosition,
                                      QString seriesIdOrEmpty);

    // Opening and retries.
    QCoro::Task<void> beginOpen(bool keepReconnecting);
    QCoro::Task<bool> openStream(quint64 gen);
    QCoro::Task<void> retryPlayback(quint64 gen, QString errorText);
    void failPlayback(const QString &errorText);
    void armNoVideoWatchdog(quint64 gen);
    void onNoVideoTimeout(quint64 gen);
    void markStarted();

    // Device access: a refused verdict stops playback and says so; true when it did.
    QCoro::Task<void> runAccessHeartbeat();
    bool blockIfRefused(const std::optional<PlaybackAccess> &access);

    // Events.
    void onPosition(int64_t position);
    void onDuration(int64_t duration);
    void onPlaying(bool playing);
    void onCompleted(bool completed);
    void onBuffering(bool buffering);
    void onTracks(const TrackLists &tracks);
    void onTrack(const TrackSelection &track);
    void onVideoWidth(int width);
    void onVolume(double volume);
    void filterEngineLog(const QString &text);
    void runResumeGuard(int64_t position);
    void reseekResume();
    void endResumeGuard();

    // Progress and watch events.
    void onWatchTick();
    void saveProgressIfMoved();
    void saveProgress(int64_t position);
    void endWatchPeriod();

    void selectTrack(TrackKind kind, MediaTrack track);

    // Live.
    void startLiveTick();
    void onLiveTick();
    void scheduleLiveReconnect();
    void resetLiveDetector();
    void cancelLiveTimers();

    // Fixed after construction.
    std::shared_ptr<PlaybackBackend> m_engine;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AnalyticsService> m_analytics;
    std::shared_ptr<WatchProgressSink> m_continueWatching;
    std::shared_ptr<GuestModeTest> m_guestMode;
    PlaybackAccessCheck m_access;
    std::shared_ptr<ScreenSaverInhibitor> m_screenSaver;
    WatchReport m_watch;
    TrackChooser m_tracks;
    std::function<QString(const QString &)> m_localize;
    QString m_deviceLanguage;
    std::vector<Subscription> m_subscriptions;

    PlayerState m_state;
    bool m_closed = false;

    // The item.
    std::optional<QString> m_streamId;
    std::optional<StreamType> m_contentType;
    std::optional<QString> m_seriesId;
    HeaderList m_requestHeaders;
    int64_t m_startPosition = 0;
    QString m_preferredLanguage = QStringLiteral("en");
    QStringList m_candidates;

    // Generations and retries.
    quint64 m_openGeneration = 0;
    quint64 m_startGeneration = 0;
    bool m_opening = false;
    std::optional<quint64> m_retryOwner;
    RetryPlan m_retry;
    Timer m_noVideoTimer;
    bool m_noVideoSecondChance = false;
    bool m_mediaSent = false;  // this attempt's media went to the engine
    AttemptRecord m_attempt;   // what the engine said of this attempt; closed when it failed
    int m_positionAdvances = 0;
    std::optional<int64_t> m_lastOpeningPosition;

    // Resume and progress.
    int64_t m_resumeTarget = 0;
    std::optional<int64_t> m_resumeDeadline, m_lastResumeSeek, m_atTargetSince;
    int64_t m_lastSavedPosition = 0;
    bool m_progressArmed = false;
    bool m_liveRecorded = false;
    bool m_liveItemIsFile = false;  // this open of a live item is a file with a length

    // Controls, device, volume.
    bool m_controlsPinned = false;
    bool m_isGuest = false;
    bool m_loginless = false;
    bool m_stopped = false;
    int m_volumeBeforeMute = 100;

    // Live.
    LiveStallWatch m_live;
    std::optional<int64_t> m_seekTarget, m_seekTargetAt;

    // The player screen's timers.
    Timer m_pointerTimer, m_sleepTimer;
    void armPointerHide();
    void onSleepTimer();

    Timer m_watchTick, m_controlsTimer, m_progressTimer, m_liveTick, m_liveResumeCheck, m_liveBufferingTimer,
        m_reconnectTimer;
};

}  // namespace brevlin
