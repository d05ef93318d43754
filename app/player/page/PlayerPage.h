#pragma once
// The "player" route's page: it owns the PlayerController of this page and its engine, keeps the
// position of the current item in the playlist, opens items, answers keys, taps, pointer moves
// and full-screen changes, runs the up-next card and the resume notice, opens the menus and
// sheets, and leaves and releases the player.
//
// Threads: UI thread. Every item open carries the page's open token; an open that finishes after
// a newer one or after close is dropped. Everything QML reads is a property: those of the player
// state each have a signal of their own, sent only when the value QML reads changes (the engine
// reports the position many times a second); the page's own go with pageChanged, panelChanged
// and subtitlesChanged.
// Lifetime: made per push of "player"; onDispose releases the player once.

#include "app/collections/remoteplay/PlayOnTvControl.h"
#include "app/collections/remoteplay/RemotePlayRequest.h"
#include "app/core/Clock.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/RouteParams.h"
#include "app/frame/router/ScreenController.h"
#include "app/library/catalog/StreamLinks.h"
#include "app/player/PlayerController.h"
#include "app/player/page/NextEpisode.h"
#include "app/player/page/PlaybackItem.h"
#include "app/player/page/PlayerSettingsHolder.h"
#include "app/player/page/PlayerTexts.h"
#include "app/player/subtitles/SubtitleClock.h"
#include "app/player/subtitles/SubtitleOverlayController.h"
#include "app/records/IptvAccount.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class PlayerHost;

QString videoFitName(VideoFit fit);
VideoFit videoFitFromName(const QString &name);  // "contain" for a name it does not know

// One player session: the controller, its engine, and the object the video item draws from
// (none for a headless engine).
struct PlayerSession {
    std::shared_ptr<PlayerController> controller;
    std::shared_ptr<PlaybackBackend> engine;
    QObject *videoEngine = nullptr;
};

struct PlayerPageDeps {
    std::shared_ptr<const AppLogger> logger;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<Clock> clock;
    std::function<PlayerSession()> createSession;
    std::function<QCoro::Task<std::optional<IptvAccount>>()> activeAccount;
    std::function<QCoro::Task<Result<StreamLink>>(StreamLinkRequest)> streamLink;
    // The saved position of an item in microseconds (0 when none).
    std::function<QCoro::Task<int64_t>(PlaybackItem, StreamType)> resumePosition;
    std::shared_ptr<SubtitleOverlayController> subtitles;
    std::shared_ptr<PlayerSettingsHolder> settings;
    std::shared_ptr<ToastHost> toasts;
    std::shared_ptr<DialogPresenter> dialogs;
    std::shared_ptr<AnalyticsService> analytics;
    Localizer localize;
    QString interfaceLanguage = QStringLiteral("en");
    // The page's play-on-TV control (its own sender), made at start while the remote-play flag
    // is on; none: the page offers no play on TV.
    std::function<std::unique_ptr<PlayOnTvControl>()> playOnTv;
    // Holds the page while it is minimised (TV flavour); none: the page never minimises.
    std::shared_ptr<PlayerHost> host;
    // The side panel over the video for a content type (the screens above the player draw it);
    // none: no panel.
    std::function<QUrl(StreamType)> sidePanel;
};

class PlayerPage : public ScreenController, public std::enable_shared_from_this<PlayerPage> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")

    // The player state.
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(int retryAttempt READ retryAttempt NOTIFY retryChanged)
    Q_PROPERTY(int retryTotal READ retryTotal NOTIFY retryChanged)
    Q_PROPERTY(bool audioOnly READ audioOnly NOTIFY audioOnlyChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY isLiveChanged)
    Q_PROPERTY(bool showLiveBar READ showLiveBar NOTIFY showLiveBarChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsVisibleChanged)
    Q_PROPERTY(int volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool pointerHidden READ pointerHidden NOTIFY pointerHiddenChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(int seekValue READ seekValue NOTIFY positionChanged)
    Q_PROPERTY(int seekMax READ seekMax NOTIFY durationChanged)
    Q_PROPERTY(int seekFlashCount READ seekFlashCount NOTIFY seekFlashChanged)
    Q_PROPERTY(bool seekFlashBackward READ seekFlashBackward NOTIFY seekFlashChanged)
    Q_PROPERTY(QString seekFlashText READ seekFlashTextValue NOTIFY seekFlashChanged)
    Q_PROPERTY(QString fit READ fitName NOTIFY fitChanged)
    Q_PROPERTY(int sessionKey READ sessionKey NOTIFY pageChanged)
    Q_PROPERTY(QObject *videoEngine READ videoEngine NOTIFY pageChanged)

    // The page.
    Q_PROPERTY(QString title READ pageTitle NOTIFY pageChanged)
    Q_PROPERTY(QString episodeText READ episodeText NOTIFY pageChanged)
    Q_PROPERTY(QString audioOnlyTitle READ audioOnlyTitle NOTIFY pageChanged)
    Q_PROPERTY(QString currentImage READ currentImage NOTIFY pageChanged)
    Q_PROPERTY(bool hasPreviousItem READ hasPreviousItem NOTIFY pageChanged)
    Q_PROPERTY(bool hasNextItem READ hasNextItem NOTIFY pageChanged)
    Q_PROPERTY(bool hasLastChannel READ hasLastChannel NOTIFY pageChanged)
    Q_PROPERTY(bool offersNextChannel READ offersNextChannel NOTIFY offersNextChannelChanged)
    Q_PROPERTY(bool remotePlayEnabled READ remotePlayEnabled NOTIFY pageChanged)
    Q_PROPERTY(brevlin::PlayOnTvControl *playOnTv READ playOnTv NOTIFY pageChanged)
    Q_PROPERTY(QString upNextStage READ upNextStage NOTIFY pageChanged)
    Q_PROPERTY(int upNextSeconds READ upNextSeconds NOTIFY pageChanged)
    Q_PROPERTY(QString nextEpisodeText READ nextEpisodeText NOTIFY pageChanged)
    Q_PROPERTY(bool minimised READ isMinimised NOTIFY pageChanged)

    // Subtitles: the stream's own line and the online one, in the shared style.
    // The side panel: its component, whether it is open, and what it shows.
    Q_PROPERTY(QUrl sidePanelSource READ sidePanelSource NOTIFY pageChanged)
    // The play list is offered when it holds more than the item playing.
    Q_PROPERTY(bool offersPlayList READ offersPlayList NOTIFY pageChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelChanged)
    Q_PROPERTY(QVariantList panelItems READ panelItems NOTIFY pageChanged)
    Q_PROPERTY(int currentItemIndex READ currentIndex NOTIFY pageChanged)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY pageChanged)
    // The season picked in the episode panel; -1 until one is picked.
    Q_PROPERTY(int panelSeason READ panelSeason WRITE setPanelSeason NOTIFY panelChanged)
    Q_PROPERTY(QString streamSubtitleText READ streamSubtitleText NOTIFY subtitlesChanged)
    Q_PROPERTY(QString onlineSubtitleText READ onlineSubtitleText NOTIFY subtitlesChanged)
    Q_PROPERTY(QVariantMap subtitleStyle READ subtitleStyle NOTIFY subtitlesChanged)

public:
    explicit PlayerPage(PlayerPageDeps deps);
    ~PlayerPage() override;

    void onStart() override;
    void onDispose() override;

    // Seen by tests.
    PlayerController *playerController() const { return m_session.controller.get(); }
    SubtitleOverlayController *subtitleController() const { return m_deps.subtitles.get(); }
    const PlayerPageParams *pageParams() const { return m_params ? &*m_params : nullptr; }
    int currentIndex() const { return m_currentIndex; }
    std::optional<int> lastChannel() const { return m_lastChannel; }
    const NextEpisodeState &nextEpisode() const { return m_upNext; }
    const NextEpisodeFlags &nextEpisodeFlags() const { return m_upNextFlags; }
    bool isLeaving() const { return m_leaving; }

    QString pageTitle() const;
    std::optional<PlaybackItem> currentItem() const;
    bool hasPreviousItem() const;
    bool hasNextItem() const;
    bool hasLastChannel() const;
    std::optional<RemotePlayRequest> currentRemotePlayRequest() const;
    // Its JSON form for the play-on-TV button; null when there is nothing to send.
    Q_INVOKABLE QVariant remotePlayRequest() const;

    // Items.
    QCoro::Task<void> openItem(int index, std::optional<int64_t> startPosition = std::nullopt);
    Q_INVOKABLE void selectItem(int index);
    Q_INVOKABLE void previousItem();
    Q_INVOKABLE void nextItem();
    Q_INVOKABLE void switchToLastChannel();
    Q_INVOKABLE void retryCurrent();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void startOver();

    // Where the video and the list panel sit in a window of this size (the panel's rectangle is
    // empty outside the split layout).
    Q_INVOKABLE QRectF videoRectIn(QSizeF window, bool splitAllowed) const;
    Q_INVOKABLE QRectF panelRectIn(QSizeF window, bool splitAllowed) const;

    // The mini player (TV flavour): the page leaves its route and lives on in the PlayerHost,
    // its video having sat at startRect (window coordinates, empty when unknown).
    Q_INVOKABLE void minimise(QRectF startRect = {});
    bool isMinimised() const { return m_minimised; }
    void setMinimised(bool minimised);
    // The mini player's close: the page stops and the host lets it go.
    Q_INVOKABLE void closeMinimizedPlayer();
    // The host let the page go: its player is released.
    void releaseMinimised();

    // Input.
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void seekBackward();
    Q_INVOKABLE void seekForward();
    Q_INVOKABLE void volumeUp();
    Q_INVOKABLE void volumeDown();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void tap();
    // A double tap at x in a window w wide: forward from the middle on.
    Q_INVOKABLE void doubleTap(double x, double windowWidth);
    Q_INVOKABLE void pointerMoved();
    Q_INVOKABLE void scrubTo(double seconds);
    Q_INVOKABLE void commitScrub();
    Q_INVOKABLE void reconnectToLiveEdge();
    Q_INVOKABLE void toggleFullscreen();
    // The window reports its full-screen state (and once when the page is shown).
    Q_INVOKABLE void windowFullScreenChanged(bool fullScreen);
    // The window's visibility (a QWindow::Visibility) changed: full screen follows it, and a
    // minimised or hidden window pauses playback.
    Q_INVOKABLE void windowVisibilityChanged(int visibility);

    // Up next.
    void onStateForNextEpisode(const PlayerState &state);
    Q_INVOKABLE void acceptNextEpisode();
    Q_INVOKABLE void dismissNextEpisode();
    void setNextEpisodeState(NextEpisodeState state);
    void startNextEpisodeCountdown();

    // The side panel.
    QUrl sidePanelSource() const;
    bool panelOpen() const { return m_panelOpen; }
    bool offersPlayList() const { return m_items.size() > 1 && !sidePanelSource().isEmpty(); }
    Q_INVOKABLE void togglePanel();
    QVariantList panelItems() const;
    QString categoryName() const { return m_params && m_params->categoryName ? *m_params->categoryName : QString(); }
    int panelSeason() const { return m_panelSeason; }
    void setPanelSeason(int season);

    // Menus (PlayerMenus.cpp); each runs inside runMenuAction.
    Q_INVOKABLE void openSubtitleMenu();
    Q_INVOKABLE void openAudioMenu();
    Q_INVOKABLE void openAspectMenu();
    Q_INVOKABLE void openSettingsMenu();
    QCoro::Task<void> runMenuAction(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> showAudioSheet();
    QCoro::Task<void> showSubtitleSheet();
    QCoro::Task<void> showSubtitleDownload();
    QCoro::Task<void> showSubtitleSync();
    QCoro::Task<void> showAspectSheet();
    QCoro::Task<void> showSettingsSheet();
    QCoro::Task<void> showStreamInfo();
    // The choice sheet: the picked row's index, none when closed otherwise.
    QCoro::Task<std::optional<int>> showOptionSheet(QString title, QVariantList rows);
    Q_INVOKABLE void shiftSubtitleDelay(int milliseconds);
    Q_INVOKABLE void resetSubtitleDelay();
    Q_INVOKABLE QString subtitleDelayText() const;
    // The stream information rows, read from the engine: [{"label", "value"}].
    QCoro::Task<QVariantList> streamInfoRows();
    Q_INVOKABLE void refreshStreamInfo(QObject *receiver);

    // Property getters.
    bool playing() const { return state().playing; }
    bool buffering() const { return state().buffering; }
    bool reconnecting() const { return state().reconnecting; }
    int retryAttempt() const { return state().retryAttempt; }
    int retryTotal() const { return state().retryTotal; }
    bool audioOnly() const { return state().audioOnly; }
    QString errorMessage() const { return m_session.controller ? state().errorMessage : m_sessionError; }
    bool isLive() const { return state().isLive; }
    bool showLiveBar() const { return state().isLive && state().lag >= 10'000'000; }
    bool controlsVisible() const { return state().controlsVisible; }
    int volume() const { return state().volume; }
    bool fullscreen() const { return state().fullscreen; }
    bool pointerHidden() const { return state().fullscreen && !state().pointerVisible; }
    QString positionText() const;
    QString durationText() const { return formatPlaybackTime(state().duration); }
    int seekValue() const;
    int seekMax() const { return int(state().duration / 1'000'000); }
    int seekFlashCount() const { return state().seekFlashCount; }
    bool seekFlashBackward() const { return state().seekFlashOffset < 0; }
    QString seekFlashTextValue() const { return seekFlashText(state().seekFlashOffset); }
    QString fitName() const;
    int sessionKey() const { return m_sessionKey; }
    QObject *videoEngine() const { return m_session.videoEngine; }
    QString episodeText() const { return episodeLabel(currentItem(), pageTitle()); }
    QString audioOnlyTitle() const;
    QString currentImage() const;
    bool offersNextChannel() const { return state().isLive && hasNextItem(); }
    bool remotePlayEnabled() const { return bool(m_playOnTv); }
    PlayOnTvControl *playOnTv() const { return m_playOnTv.get(); }
    QString upNextStage() const;
    int upNextSeconds() const { return m_upNext.seconds; }
    QString nextEpisodeText() const;
    QString streamSubtitleText() const { return m_streamSubtitle; }
    QString onlineSubtitleText() const { return m_subtitleClock ? m_subtitleClock->shownText() : QString(); }
    QVariantMap subtitleStyle() const;

signals:
    // Every new player state, for C++ listeners; QML binds to the properties' own signals.
    void stateChanged();
    void playingChanged();
    void bufferingChanged();
    void reconnectingChanged();
    void retryChanged();
    void audioOnlyChanged();
    void errorMessageChanged();
    void isLiveChanged();
    void showLiveBarChanged();
    void controlsVisibleChanged();
    void volumeChanged();
    void fullscreenChanged();
    void pointerHiddenChanged();
    void positionChanged();
    void durationChanged();
    void seekFlashChanged();
    void fitChanged();
    void offersNextChannelChanged();
    void pageChanged();
    void subtitlesChanged();
    void panelChanged();
    // Asks the window to enter or leave full screen; the state follows the window's report.
    void fullScreenRequested(bool fullScreen);

private:
    // The player state's properties as QML last read them.
    struct ShownState {
        bool playing, buffering, reconnecting;
        int retryAttempt, retryTotal;
        bool audioOnly;
        QString errorMessage;
        bool isLive, showLiveBar, controlsVisible;
        int volume;
        bool fullscreen, pointerHidden;
        QString positionText;
        int seekValue;
        QString durationText;
        int seekMax, seekFlashCount;
        bool seekFlashBackward;
        QString seekFlashText, fit;
        bool offersNextChannel;
    };
    ShownState shownState() const;
    // Sends the signal of each state property whose value changed since it was last sent.
    void notifyStateChanges();

    const PlayerState &state() const;
    QString text(const QString &key, const QVariantMap &args = {}) const;
    QCoro::Task<void> startFirstItem();
    QCoro::Task<void> doOpenItem(quint64 token, int index, std::optional<int64_t> startPosition);
    void onPlayerState();
    void announceResume();
    void applyFit();
    void applyStoredFit();
    void bindSubtitles();
    void bindPlayOnTv();
    QString uiLanguage() const;
    void releasePlayer();

    PlayerPageDeps m_deps;
    std::optional<PlayerPageParams> m_params;
    std::vector<PlaybackItem> m_items;
    PlayerSession m_session;
    QString m_sessionError;  // the page could not make its session
    std::optional<IptvAccount> m_account;
    bool m_accountResolved = false;
    int m_currentIndex = 0;
    std::optional<int> m_lastChannel;
    std::optional<int> m_openedIndex;
    quint64 m_openToken = 0;
    std::optional<int64_t> m_resumeHint;
    NextEpisodeState m_upNext;
    NextEpisodeFlags m_upNextFlags;
    std::unique_ptr<TimerHandle> m_fallbackCountdown;
    int m_sessionKey = 0;
    bool m_leaving = false;
    bool m_released = false;
    bool m_minimised = false;
    bool m_panelOpen = false;
    int m_panelSeason = -1;
    VideoFit m_appliedFit = VideoFit::contain;
    QString m_streamSubtitle;
    std::unique_ptr<SubtitleClock> m_subtitleClock;
    std::vector<Subscription> m_subscriptions;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_settingsConnection;
    QMetaObject::Connection m_subtitlesConnection;
    std::unique_ptr<PlayOnTvControl> m_playOnTv;
    ShownState m_shown;
};

}  // namespace brevlin
