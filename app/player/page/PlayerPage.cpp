/*
 * Runs a playback screen from start to release. onStart creates a session of engine and
 * controller, then startFirstItem finds the account and openItem fetches a stream link, picks a
 * start position and hands both to the controller. The controller's state changes come back
 * through onPlayerState, which feeds the subtitle clock, the picture fit, the next-episode logic
 * and the change signals. Opening is asynchronous, so after a wait the code checks that the page
 * still exists, is not released and still holds the newest m_openToken. releasePlayer ends it all
 * once, and a minimised page postpones that.
 */
#include "app/player/page/PlayerPage.h"

#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerLayout.h"
#include "app/player/subtitles/SubtitleStyle.h"

#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

namespace brevlin {

namespace {
const QString kTag = QStringLiteral("PlayerPage");
// Positions and durations here are in microseconds, so 15 * kSecond is fifteen seconds.
constexpr int64_t kSecond = 1'000'000;
// state() returns a reference, so it needs an object that outlives the call when there is no
// controller.
const PlayerState kInitialState{};

// Runs a task without anyone awaiting it. The task is moved into the coroutine's parameter and so
// lives in its frame until it ends.
template <typename T>
void detach(QCoro::Task<T> task) {
    // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
    // first suspension, while parameters stay in the coroutine frame.
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}

// Both lookups below read this table, so a fit added here converts in both directions.
const std::pair<VideoFit, const char *> kFitNames[] = {
    {VideoFit::contain, "contain"}, {VideoFit::cover, "cover"}, {VideoFit::fill, "fill"},
    {VideoFit::fitWidth, "fitWidth"}, {VideoFit::fitHeight, "fitHeight"},
};
}  // namespace

QString videoFitName(VideoFit fit) {
    for (const auto &[f, n] : kFitNames)
        if (f == fit) return QString::fromLatin1(n);
    return QStringLiteral("contain");
}

// The match is exact and case-sensitive. An empty or unknown stored name, "Cover" for instance,
// gives contain.
VideoFit videoFitFromName(const QString &name) {
    for (const auto &[f, n] : kFitNames)
        if (name == QLatin1String(n)) return f;
    return VideoFit::contain;
}

// The base is initialised first and takes logger and router from deps while it is still full; only
// then is deps moved into the member.
PlayerPage::PlayerPage(PlayerPageDeps deps) : ScreenController(deps.logger, deps.router), m_deps(std::move(deps)) {
    if (!m_deps.clock) m_deps.clock = systemClock();
    // The router owns its pages: a page holding the router would keep both alive for ever.
    m_deps.router.reset();
    // Baseline for notifyStateChanges, which signals only what differs from the last snapshot.
    m_shown = shownState();
    // Whether a next channel is offered also follows the item.
    connect(this, &PlayerPage::pageChanged, this, &PlayerPage::notifyStateChanges);
}

// Covers a page destroyed without being released, such as one still minimised. After an earlier
// release this does nothing.
PlayerPage::~PlayerPage() { releasePlayer(); }

// The reference belongs to the controller while there is one, so it must not be kept across
// releasePlayer.
const PlayerState &PlayerPage::state() const {
    return m_session.controller ? m_session.controller->state() : kInitialState;
}

// Without a localizer the key itself is shown.
QString PlayerPage::text(const QString &key, const QVariantMap &args) const {
    return m_deps.localize ? m_deps.localize(key, args) : key;
}

// Keeps the part before the first underscore in lower case: "pt_BR" gives "pt". The old codes iw
// and in become he and id, so "iw_IL" gives "he"; an empty setting gives "en".
QString PlayerPage::uiLanguage() const {
    QString code = m_deps.interfaceLanguage.section(QLatin1Char('_'), 0, 0).toLower();
    if (code == QLatin1String("iw")) code = QStringLiteral("he");
    if (code == QLatin1String("in")) code = QStringLiteral("id");
    return code.isEmpty() ? QStringLiteral("en") : code;
}

// ---- start and close ----------------------------------------------------------------------------

void PlayerPage::onStart() {
    (void)FlavorConfig::instance();
    ScreenController::onStart();
    // Back from the mini player: the session goes on as it was.
    if (m_session.controller) {
        emit pageChanged();
        emit stateChanged();
        return;
    }
    if (m_deps.settings) m_deps.settings->load();
    m_session = m_deps.createSession();
    // Has to exist before bindSubtitles, whose handler uses it without a null check.
    m_subtitleClock = std::make_unique<SubtitleClock>(m_deps.clock);
    connect(m_subtitleClock.get(), &SubtitleClock::shownChanged, this, &PlayerPage::subtitlesChanged);
    ++m_sessionKey;
    if (m_session.controller) {
        // The connection is kept so that releasePlayer can cut it before the controller closes;
        // states sent during the close then no longer reach the page.
        m_stateConnection = connect(m_session.controller.get(), &PlayerController::stateChanged, this, &PlayerPage::onPlayerState);
        QPointer self(this);
        m_subscriptions.push_back(m_session.engine->events().subtitleText.listen([self](const QString &t) {
            // The listener is not tied to the page by Qt, so the QPointer guards it. Repeated text
            // is dropped to spare the view a needless update.
            if (!self || self->m_streamSubtitle == t) return;
            self->m_streamSubtitle = t;
            emit self->subtitlesChanged();
        }));
    }
    if (m_deps.settings) {
        // The stored settings may arrive after the start: their fit applies then.
        m_settingsConnection = connect(m_deps.settings.get(), &PlayerSettingsHolder::changed, this, [this] {
            applyStoredFit();
            emit subtitlesChanged();
            // Lets a changed autoPlayNext count at once instead of at the next player state.
            onStateForNextEpisode(state());
        });
        // Covers settings that were already there after load(), for which no further change signal
        // need come.
        applyStoredFit();
    }
    bindSubtitles();
    bindPlayOnTv();
    emit pageChanged();
    emit stateChanged();

    // The pointer form of any_cast gives null for absent or different parameters instead of
    // throwing.
    const auto *params = std::any_cast<PlayerPageParams>(&this->params());
    if (!params) {
        // Errors go through the controller when there is one; m_sessionError is the page's own
        // place for them when there is not.
        if (m_session.controller)
            m_session.controller->failWithMessage(text(QStringLiteral("player_error_missing_params")), PlayerFailureCode::missingParams);
        else m_sessionError = text(QStringLiteral("player_error_missing_params"));
        emit stateChanged();
        return;
    }
    m_params = *params;
    m_items = playbackItemsFrom(m_params->items);
    // Brings the start index into the list: with 5 items, 9 becomes 4 and -2 becomes 0. An empty
    // list also gives 0, which openItem then refuses.
    m_currentIndex = std::clamp(m_params->startIndex, 0, std::max(0, int(m_items.size()) - 1));
    emit pageChanged();
    // Without a media engine nothing can play: the page shows its error view instead.
    if (!m_session.controller) {
        m_sessionError = text(QStringLiteral("player_error_playback_failed"));
        emit stateChanged();
        return;
    }
    // Not awaited: onStart returns while the account and the link are still being fetched.
    detach(startFirstItem());
}

void PlayerPage::bindSubtitles() {
    if (!m_deps.subtitles) return;
    m_subtitlesConnection = connect(m_deps.subtitles.get(), &SubtitleOverlayController::stateChanged, this, [this] {
        const auto &s = m_deps.subtitles->state();
        // The overlay controller supplies cues and delay, while onPlayerState supplies the
        // playback position; the clock combines the two.
        m_subtitleClock->setCues(s.cues, s.isActive(), s.delay);
        emit subtitlesChanged();
    });
}

// While a send runs the controls stay up; once the TV plays, this page has nothing left to show.
void PlayerPage::bindPlayOnTv() {
    if (!m_deps.playOnTv) return;
    m_playOnTv = m_deps.playOnTv();
    // Without a sender nothing is offered.
    if (m_playOnTv && !m_playOnTv->sender()) m_playOnTv.reset();
    if (!m_playOnTv) return;
    // Pinning at the start and releasing at the end keeps the two calls paired, as busy turns true
    // and then false.
    connect(m_playOnTv.get(), &PlayOnTvControl::busyChanged, this, [this](bool busy) {
        if (!m_session.controller) return;
        if (busy) m_session.controller->pinControls();
        else m_session.controller->releaseControls();
    });
    connect(m_playOnTv.get(), &PlayOnTvControl::started, this, &PlayerPage::leave);
}

// Can be reached from onDispose, releaseMinimised and the destructor. The flag is set first, so
// only the first call does the work.
void PlayerPage::releasePlayer() {
    if (m_released) return;
    m_released = true;
    // Makes the token of an open still waiting for its link or saved position outdated.
    ++m_openToken;
    disconnect(m_stateConnection);
    disconnect(m_settingsConnection);
    // Has to come before the subtitle clock is reset and the overlay closed, because this handler
    // would otherwise reach a null clock.
    disconnect(m_subtitlesConnection);
    m_subscriptions.clear();
    m_playOnTv.reset();
    m_fallbackCountdown.reset();
    m_subtitleClock.reset();
    if (m_deps.subtitles) m_deps.subtitles->close();
    // The page is left with an empty session, so state() returns the initial state from here on.
    // The real one moves into the coroutine below and can finish closing after the page is gone.
    auto session = std::exchange(m_session, PlayerSession{});
    if (!session.controller) return;
    // The engine goes after the controller's close, also when the close failed.
    [](PlayerSession s) -> QCoro::Task<void> {
        try {
            co_await s.controller->close();
        } catch (...) {
        }
        if (s.engine) s.engine->dispose();
    }(std::move(session));
}

void PlayerPage::onDispose() {
    (void)FlavorConfig::instance();
    // A minimised page left its route but plays on in the mini player.
    if (!m_minimised) releasePlayer();
    ScreenController::onDispose();
}

QRectF PlayerPage::videoRectIn(QSizeF window, bool splitAllowed) const { return splitLayout(window, splitAllowed).video; }

// An empty rectangle means the layout has no panel.
QRectF PlayerPage::panelRectIn(QSizeF window, bool splitAllowed) const {
    return splitLayout(window, splitAllowed).panel.value_or(QRectF());
}

// Moves playback to the mini player. Open dialogs and a showing toast are closed first, since they
// belong to the full page. Without a host, or once minimised or released, nothing happens.
void PlayerPage::minimise(QRectF startRect) {
    if (!m_deps.host || m_minimised || m_released) return;
    if (m_deps.dialogs)
        while (m_deps.dialogs->back()) {
        }
    if (m_deps.toasts && m_deps.toasts->isShowing()) m_deps.toasts->closeIconTapped();
    // Must be set before the route is popped: onDispose releases the player of a page that is not
    // minimised.
    setMinimised(true);
    if (m_session.controller) m_session.controller->setControlsVisible(false);
    // Passing shared ownership lets the host keep the page alive once the router drops it. An
    // empty start rectangle is passed as no rectangle.
    m_deps.host->hold(shared_from_this(), startRect.isEmpty() ? std::nullopt : std::optional(startRect));
    // The last page on the stack is not popped.
    if (router().depth() > 1) router().popIfPossible();
}

void PlayerPage::setMinimised(bool minimised) {
    if (m_minimised == minimised) return;
    m_minimised = minimised;
    emit pageChanged();
}

// m_leaving is shared with leave() and the device-limit path, so whichever ends the page first
// blocks the others.
void PlayerPage::closeMinimizedPlayer() {
    if (m_leaving) return;
    m_leaving = true;
    if (m_session.controller) m_session.controller->stop();
    if (m_deps.host) detach(m_deps.host->releaseActivePlayer());
}

void PlayerPage::releaseMinimised() {
    setMinimised(false);
    releasePlayer();
}

// The account is looked up once per page. A lookup that finds none also counts as resolved and
// ends in the noAccount failure.
QCoro::Task<void> PlayerPage::startFirstItem() {
    QPointer self(this);
    if (!m_accountResolved) {
        std::optional<IptvAccount> account;
        if (m_deps.activeAccount) account = co_await m_deps.activeAccount();
        // self is tested first, because m_released may only be read while the page still exists.
        if (!self || m_released) co_return;
        m_account = account;
        m_accountResolved = true;
        if (!m_account) logger().logError(QStringLiteral("No selected account available for the player"), kTag);
    }
    if (!m_account) {
        if (m_session.controller)
            m_session.controller->failWithMessage(text(QStringLiteral("player_error_no_account")), PlayerFailureCode::noAccount);
        co_return;
    }
    co_await openItem(m_currentIndex);
}

// ---- items --------------------------------------------------------------------------------------

QUrl PlayerPage::sidePanelSource() const {
    return m_params && m_deps.sidePanel ? m_deps.sidePanel(m_params->contentType) : QUrl();
}

// Opening needs a play list on offer; closing works in either case, since an open panel makes the
// first operand false.
void PlayerPage::togglePanel() {
    m_panelOpen = !m_panelOpen && offersPlayList();
    emit panelChanged();
}

QVariantList PlayerPage::panelItems() const {
    QVariantList out;
    for (const PlaybackItem &item : m_items) out.push_back(item.toVariantMap());
    return out;
}

// A chosen season lasts until the next item is opened, when doOpenItem sets it back to -1.
void PlayerPage::setPanelSeason(int season) {
    if (season == m_panelSeason) return;
    m_panelSeason = season;
    emit panelChanged();
}

// The title from the parameters wins over the item's own, so a series keeps its name across
// episodes.
QString PlayerPage::pageTitle() const {
    if (m_params && !m_params->title.isEmpty()) return m_params->title;
    if (auto item = currentItem()) return item->title;
    return {};
}

// The check is needed even for index 0, which is also the index of an empty list.
std::optional<PlaybackItem> PlayerPage::currentItem() const {
    if (m_currentIndex < 0 || size_t(m_currentIndex) >= m_items.size()) return std::nullopt;
    return m_items[size_t(m_currentIndex)];
}

bool PlayerPage::hasPreviousItem() const {
    return m_params && m_params->contentType != StreamType::movie && m_currentIndex > 0;
}

// The size is cast before the subtraction: an empty list gives -1 and so no next item, where an
// unsigned size would wrap to a huge number.
bool PlayerPage::hasNextItem() const {
    return m_params && m_params->contentType != StreamType::movie && m_currentIndex < int(m_items.size()) - 1;
}

// Holds for live channels only, and only while the remembered index differs from the current one
// and still lies in the list.
bool PlayerPage::hasLastChannel() const {
    return m_params && m_params->contentType == StreamType::live && m_lastChannel && *m_lastChannel != m_currentIndex &&
           *m_lastChannel >= 0 && *m_lastChannel < int(m_items.size());
}

QCoro::Task<void> PlayerPage::openItem(int index, std::optional<int64_t> startPosition) {
    if (!m_params || !m_account || !m_session.controller || index < 0 || size_t(index) >= m_items.size() || m_released)
        co_return;
    // Taken after the checks, so a refused request does not cancel an open that is still running.
    const quint64 token = ++m_openToken;
    co_await doOpenItem(token, index, startPosition);
}

// Opens one item in steps that may be overtaken. If the user goes from item 4 to item 5 while the
// link for 4 is pending, that answer finds a newer token and is dropped.
QCoro::Task<void> PlayerPage::doOpenItem(quint64 token, int index, std::optional<int64_t> startPosition) {
    QPointer self(this);
    // Going from channel 3 to 7 remembers 3, and switching back then remembers 7, so the two can
    // be alternated. Reopening the same item leaves the memory alone.
    if (m_currentIndex != index) m_lastChannel = m_currentIndex;
    m_currentIndex = index;
    // A hint left by the previous item must not be announced for this one.
    m_resumeHint.reset();
    // The list panel follows the playing item's season again.
    if (m_panelSeason != -1) {
        m_panelSeason = -1;
        emit panelChanged();
    }
    emit pageChanged();
    // A copy, so that it stays valid across the waits below.
    const PlaybackItem item = m_items[size_t(index)];
    const StreamType type = m_params->contentType;
    const bool live = type == StreamType::live;

    if (!live && m_deps.subtitles) {
        OnlineSubtitleQuery q;
        // For films, the id, year and cast in the parameters describe the one at startIndex.
        // Another film from the list is searched with its own year instead; a series uses the
        // parameters for every episode.
        const bool startItem = index == m_params->startIndex;
        if (type == StreamType::movie && !startItem) {
            q.year = item.year;
        } else {
            q.tmdbId = m_params->externalMovieId;
            if (m_params->year) {
                bool ok = false;
                const int y = m_params->year->toInt(&ok);
                // A year that is not a number is left out of the query.
                if (ok) q.year = y;
            }
            q.cast = m_params->cast.value_or(QString());
        }
        q.title = pageTitle();
        if (type == StreamType::series) {
            q.season = item.season;
            q.episode = item.episode;
        }
        q.languages = subtitleLanguagesFor(uiLanguage());
        m_deps.subtitles->search(q);
    }
    if (m_session.controller) m_session.controller->prefetchPlaybackAccess();

    StreamLinkRequest request{m_account->credentials, toName(type), item.id, item.containerExtension, item.title,
                              item.durationSecs ? std::optional<qint64>(*item.durationSecs) : std::nullopt};
    // Starts as a failure, so a page without a link source ends in the same error as a failed
    // request.
    Result<StreamLink> link = Result<StreamLink>::failure(Failure{QStringLiteral("no stream links")});
    if (m_deps.streamLink) {
        auto answer = co_await m_deps.streamLink(request);
        link = answer;
    }
    // Repeated after the second wait below, since either one can outlast the page or this open.
    if (!self || m_released || token != m_openToken) co_return;
    if (!link) {
        m_session.controller->failWithMessage(text(QStringLiteral("player_error_source_unavailable")),
                                              PlayerFailureCode::sourceUnavailable);
        co_return;
    }
    // An explicit start position wins over the saved one. Live channels do not read a saved
    // position and start at 0 unless the caller gives one.
    int64_t from = 0;
    if (startPosition) {
        from = *startPosition;
    } else if (!live && m_deps.resumePosition) {
        const int64_t saved = co_await m_deps.resumePosition(item, type);
        from = saved;
        if (!self || m_released || token != m_openToken) co_return;
    }
    // Only a start at 10 seconds or later is announced. A saved position of 4 seconds is still
    // used, but silently.
    if (!live && from >= 10 * kSecond) m_resumeHint = from;
    // Reached only with a valid link, so a difference from m_currentIndex shows that the current
    // item has not been opened yet.
    m_openedIndex = index;
    const StreamLink l = link.value();
    HeaderList headers;
    for (auto it = l.headers.begin(); it != l.headers.end(); ++it) headers.append({it.key(), it.value()});
    std::optional<QString> seriesId;
    if (type == StreamType::series) seriesId = m_params->seriesId;
    m_session.controller->setLoginless(m_account->credentials.sourceType == AccountSourceType::m3u);
    co_await m_session.controller->startPlayback(l.alternates, headers, uiLanguage(), item.id, type, l.url, from, seriesId);
}

// Choosing the item that is already open does nothing. If item 3 played and the link for 4 failed,
// m_openedIndex is still 3, so choosing 4 again makes a new attempt.
void PlayerPage::selectItem(int index) {
    if (index == m_currentIndex && m_openedIndex == index) return;
    detach(openItem(index));
}

void PlayerPage::previousItem() {
    if (hasPreviousItem()) detach(openItem(m_currentIndex - 1));
}

void PlayerPage::nextItem() {
    if (hasNextItem()) detach(openItem(m_currentIndex + 1));
}

void PlayerPage::switchToLastChannel() {
    if (m_lastChannel && *m_lastChannel != m_currentIndex && *m_lastChannel >= 0 && *m_lastChannel < int(m_items.size()))
        detach(openItem(*m_lastChannel));
}

void PlayerPage::retryCurrent() {
    if (!m_session.controller) return;
    // Below 10 seconds no position is passed, and doOpenItem falls back to the saved one, if there
    // is any.
    const std::optional<int64_t> from = state().position >= 10 * kSecond ? std::optional(state().position) : std::nullopt;
    // With the link already fetched and candidates at hand the controller can reload by itself;
    // otherwise the item is opened again from the link request on.
    if (m_openedIndex == m_currentIndex && !m_session.controller->candidates().isEmpty()) {
        m_session.controller->reloadCurrentItem();
        return;
    }
    detach(openItem(m_currentIndex, from));
}

void PlayerPage::leave() {
    // A minimised page has left its route, so popping here would remove some other page.
    if (m_minimised) {
        closeMinimizedPlayer();
        return;
    }
    if (m_leaving) return;
    // Set before stop(), so that a state change caused by it cannot also replace the route.
    m_leaving = true;
    if (m_session.controller) m_session.controller->stop();
    if (router().depth() > 1) router().popIfPossible();
}

void PlayerPage::startOver() {
    if (m_session.controller) m_session.controller->restartFromStart();
}

// ---- input --------------------------------------------------------------------------------------

void PlayerPage::togglePlayPause() {
    if (m_session.controller) m_session.controller->togglePlayPause();
}
void PlayerPage::seekBackward() {
    if (m_session.controller) m_session.controller->seekBy(-15 * kSecond);
}
void PlayerPage::seekForward() {
    if (m_session.controller) m_session.controller->seekBy(15 * kSecond);
}
void PlayerPage::volumeUp() {
    if (m_session.controller) m_session.controller->setVolume(state().volume + 5);
}
void PlayerPage::volumeDown() {
    if (m_session.controller) m_session.controller->setVolume(state().volume - 5);
}
void PlayerPage::toggleMute() {
    if (m_session.controller) m_session.controller->toggleMute();
}
void PlayerPage::setVolume(double volume) {
    if (m_session.controller) m_session.controller->setVolume(int(std::lround(volume)));
}
void PlayerPage::tap() {
    if (m_session.controller) m_session.controller->toggleControls();
}
// The exact middle counts as forward: in a window 800 wide, 400 seeks forward and 399 back.
void PlayerPage::doubleTap(double x, double windowWidth) {
    if (x >= windowWidth / 2) seekForward();
    else seekBackward();
}
void PlayerPage::pointerMoved() {
    if (m_session.controller) m_session.controller->onPointerActivity();
}
// Rounds to whole seconds before converting: 12.6 becomes 13 seconds, or 13,000,000. Without a
// known duration there is nothing to scrub in.
void PlayerPage::scrubTo(double seconds) {
    if (m_session.controller && state().duration > 0) m_session.controller->scrubTo(int64_t(std::llround(seconds)) * kSecond);
}
void PlayerPage::commitScrub() {
    if (m_session.controller && state().duration > 0) detach(m_session.controller->commitScrub());
}
void PlayerPage::reconnectToLiveEdge() {
    if (m_session.controller) m_session.controller->reconnectToLiveEdge();
}
// Only asks for the change. The state follows when the window reports back through
// windowVisibilityChanged.
void PlayerPage::toggleFullscreen() { emit fullScreenRequested(!state().fullscreen); }

void PlayerPage::windowVisibilityChanged(int visibility) {
    const auto v = QWindow::Visibility(visibility);
    windowFullScreenChanged(v == QWindow::FullScreen);
    if (m_session.controller) m_session.controller->pauseInBackground(v);
}

void PlayerPage::windowFullScreenChanged(bool fullScreen) {
    // A report that matches the current state is ignored, so repeated visibility events do not run
    // the enter or leave step again.
    if (!m_session.controller || fullScreen == state().fullscreen) return;
    if (fullScreen) m_session.controller->onEnterFullScreen();
    else m_session.controller->onLeaveFullScreen();
}

// ---- state --------------------------------------------------------------------------------------

QString PlayerPage::positionText() const { return formatPlaybackTime(state().scrubPosition.value_or(state().position)); }

// While the user drags, the drag position is shown instead of the playing one. Fractions are cut,
// so 125.9 seconds gives 125, and the result stays between 0 and seekMax.
int PlayerPage::seekValue() const {
    const int d = seekMax();
    const int p = int(state().scrubPosition.value_or(state().position) / kSecond);
    return std::clamp(p, 0, std::max(0, d));
}

QString PlayerPage::fitName() const { return videoFitName(state().fit); }

// Prefers the item's own title, the reverse of pageTitle.
QString PlayerPage::audioOnlyTitle() const {
    const auto item = currentItem();
    return item && !item->title.isEmpty() ? item->title : pageTitle();
}

QString PlayerPage::currentImage() const {
    const auto item = currentItem();
    return item ? item->image : QString();
}

QString PlayerPage::upNextStage() const { return toName(m_upNext.stage); }

QString PlayerPage::nextEpisodeText() const {
    if (!hasNextItem()) return {};
    // The index is valid because hasNextItem has just confirmed a following item.
    return episodeLabel(m_items[size_t(m_currentIndex + 1)], pageTitle());
}

QVariantMap PlayerPage::subtitleStyle() const {
    const PlayerSettings s = m_deps.settings ? m_deps.settings->current() : PlayerSettings{};
    return subtitleStyleFor(s.subtitleScale, s.subtitleBackground, false).toVariantMap();
}

// Handles each controller state. A blocked device is dealt with first and ends the handling, so no
// toast or next episode can follow it.
void PlayerPage::onPlayerState() {
    const PlayerState &s = state();
    if (s.deviceBlocked && !m_leaving) {
        // The device limit ends this playback for good: the page gives way to "device-limit".
        m_leaving = true;
        router().replace(routes::deviceLimit);
        return;
    }
    if (m_subtitleClock) m_subtitleClock->sync(s.position, s.playing, s.buffering);
    // Waits until the picture really runs, so the toast does not appear over a loading or failed
    // stream.
    if (m_resumeHint && s.playing && !s.buffering && s.errorMessage.isEmpty()) announceResume();
    applyFit();
    notifyStateChanges();
    emit stateChanged();
    // Comes last because it may open the next episode, by which time listeners have been told of
    // this state.
    onStateForNextEpisode(s);
}

// The values are matched by position, so a new one must take the same place here as in ShownState.
PlayerPage::ShownState PlayerPage::shownState() const {
    return {playing(),       buffering(),       reconnecting(),      retryAttempt(), retryTotal(),
            audioOnly(),     errorMessage(),    isLive(),            showLiveBar(),  controlsVisible(),
            volume(),        fullscreen(),      pointerHidden(),     positionText(), seekValue(),
            durationText(),  seekMax(),         seekFlashCount(),    seekFlashBackward(),
            seekFlashTextValue(), fitName(),    offersNextChannel()};
}

void PlayerPage::notifyStateChanges() {
    // The snapshot is replaced before any signal goes out, so a slot that leads back here compares
    // with the new values and does not repeat them.
    const ShownState was = std::exchange(m_shown, shownState());
    const ShownState &now = m_shown;
    if (was.playing != now.playing) emit playingChanged();
    if (was.buffering != now.buffering) emit bufferingChanged();
    if (was.reconnecting != now.reconnecting) emit reconnectingChanged();
    if (was.retryAttempt != now.retryAttempt || was.retryTotal != now.retryTotal) emit retryChanged();
    if (was.audioOnly != now.audioOnly) emit audioOnlyChanged();
    if (was.errorMessage != now.errorMessage) emit errorMessageChanged();
    if (was.isLive != now.isLive) emit isLiveChanged();
    if (was.showLiveBar != now.showLiveBar) emit showLiveBarChanged();
    if (was.controlsVisible != now.controlsVisible) emit controlsVisibleChanged();
    if (was.volume != now.volume) emit volumeChanged();
    if (was.fullscreen != now.fullscreen) emit fullscreenChanged();
    if (was.pointerHidden != now.pointerHidden) emit pointerHiddenChanged();
    // Text and slider share one signal. Moving from 61.2 to 61.8 seconds leaves seekValue at 61,
    // so the slider alone causes no signal.
    if (was.positionText != now.positionText || was.seekValue != now.seekValue) emit positionChanged();
    if (was.durationText != now.durationText || was.seekMax != now.seekMax) emit durationChanged();
    if (was.seekFlashCount != now.seekFlashCount || was.seekFlashBackward != now.seekFlashBackward ||
        was.seekFlashText != now.seekFlashText)
        emit seekFlashChanged();
    if (was.fit != now.fit) emit fitChanged();
    if (was.offersNextChannel != now.offersNextChannel) emit offersNextChannelChanged();
}

void PlayerPage::announceResume() {
    // The caller has checked that a hint exists. It is taken before the test below, so an inactive
    // page drops the announcement rather than showing it later.
    const int64_t at = *std::exchange(m_resumeHint, std::nullopt);
    if (!m_deps.toasts || !isActive()) return;
    Toast toast = buildToast(plainText(text(QStringLiteral("player_resumed_at"), {{QStringLiteral("time"), formatPlaybackTime(at)}})),
                             std::chrono::seconds(5));
    toast.actionLabel = keyText(QStringLiteral("player_start_over"));
    QPointer self(this);
    // The toast may outlive the page, hence the guarded pointer.
    toast.action = [self] {
        if (self) self->startOver();
    };
    m_deps.toasts->showToast(std::move(toast));
}

// Changes only the controller's state; applyFit carries the fit on to the engine.
void PlayerPage::applyStoredFit() {
    if (!m_session.controller || !m_deps.settings) return;
    const VideoFit stored = videoFitFromName(m_deps.settings->current().aspect);
    if (stored != state().fit) m_session.controller->setFit(stored);
}

void PlayerPage::applyFit() {
    // Runs on every player state, so the remembered fit keeps the engine from being set again each
    // time.
    if (!m_session.engine || state().fit == m_appliedFit) return;
    m_appliedFit = state().fit;
    // The shared pointer is passed into the coroutine, which keeps the engine object alive while
    // properties are read and set.
    auto engine = m_session.engine;
    const VideoFit fit = m_appliedFit;
    [](std::shared_ptr<PlaybackBackend> e, VideoFit f) -> QCoro::Task<void> {
        // contain keeps the picture whole; cover crops to fill; fill stretches. The two one-sided
        // fits crop in one direction only, so they need the picture's shape.
        QString keepAspect = QStringLiteral("yes"), panscan = QStringLiteral("0");
        if (f == VideoFit::cover) panscan = QStringLiteral("1");
        if (f == VideoFit::fill) keepAspect = QStringLiteral("no");
        if (f == VideoFit::fitWidth || f == VideoFit::fitHeight) {
            const auto aspect = co_await e->readProperty(QStringLiteral("video-params/aspect"));
            const auto view = co_await e->readProperty(QStringLiteral("osd-dimensions/aspect"));
            // A value that cannot be read counts as 0. With no picture aspect, neither one-sided
            // fit crops.
            const double a = aspect ? aspect->toDouble() : 0, v = view ? view->toDouble() : 0;
            const bool wider = a > 0 && v > 0 && a > v;  // picture wider than the view
            // A 2.35 picture in a 1.78 view is wider: fitHeight crops its sides, while fitWidth
            // already fills the width uncropped. A 1.33 picture is the reverse, and fitWidth crops
            // top and bottom.
            if ((f == VideoFit::fitHeight && wider) || (f == VideoFit::fitWidth && !wider && a > 0)) panscan = QStringLiteral("1");
        }
        co_await e->setProperty(QStringLiteral("keepaspect"), keepAspect);
        co_await e->setProperty(QStringLiteral("panscan"), panscan);
    }(engine, fit);
}

// ---- up next ------------------------------------------------------------------------------------

void PlayerPage::onStateForNextEpisode(const PlayerState &s) {
    // Without settings, automatic play counts as switched on.
    const bool autoPlay = m_deps.settings ? m_deps.settings->current().autoPlayNext : true;
    const bool eligible = autoPlay && m_params && m_params->contentType == StreamType::series && hasNextItem();
    const auto d = decideNextEpisode(m_upNextFlags, s.completed, s.duration, !s.errorMessage.isEmpty(), eligible, s.position);
    switch (d.step) {
    case NextEpisodeStep::hide: setNextEpisodeState({}); break;
    case NextEpisodeStep::show: setNextEpisodeState({d.stage, d.seconds}); break;
    case NextEpisodeStep::keep: break;
    case NextEpisodeStep::advance: acceptNextEpisode(); break;
    case NextEpisodeStep::startFallback: startNextEpisodeCountdown(); break;
    }
}

void PlayerPage::setNextEpisodeState(NextEpisodeState next) {
    // Done before the comparison, so hiding stops a countdown timer even when the state is already
    // hidden.
    if (next.stage == NextEpisodeStage::hidden) m_fallbackCountdown.reset();
    if (next == m_upNext) return;
    m_upNext = next;
    emit pageChanged();
}

void PlayerPage::startNextEpisodeCountdown() {
    // The request can come again with later player states; a running countdown must not jump back
    // to 10.
    if (m_upNext.stage == NextEpisodeStage::countdown) return;
    setNextEpisodeState({NextEpisodeStage::countdown, 10});
    // Shows 10 at once and drops by one each second. The ninth tick shows 1 and the tenth accepts,
    // so the wait is ten seconds.
    m_fallbackCountdown = m_deps.clock->schedule(std::chrono::seconds(1), true, [this] {
        if (m_upNext.seconds <= 1) {
            // Queued because accepting resets m_fallbackCountdown, the very timer whose callback
            // is running here.
            QMetaObject::invokeMethod(this, [this] { acceptNextEpisode(); }, Qt::QueuedConnection);
            return;
        }
        setNextEpisodeState({NextEpisodeStage::countdown, m_upNext.seconds - 1});
    });
}

// Both the countdown and a player state can lead here; the flag lets only the first move on, so no
// episode is skipped.
void PlayerPage::acceptNextEpisode() {
    if (m_upNextFlags.advanced) return;
    m_upNextFlags.advanced = true;
    setNextEpisodeState({});
    nextItem();
}

void PlayerPage::dismissNextEpisode() {
    // The flag goes into decideNextEpisode with later states; hiding also ends a running
    // countdown.
    m_upNextFlags.dismissed = true;
    setNextEpisodeState({});
}

// ---- play on TV ---------------------------------------------------------------------------------

std::optional<RemotePlayRequest> PlayerPage::currentRemotePlayRequest() const {
    const auto item = currentItem();
    if (!m_params || !m_account || !item || item->id.isEmpty()) return std::nullopt;
    // Converted by name, so a stream type without a counterpart of the same name yields no
    // request.
    const auto kind = fromName<RemotePlayContentType>(toName(m_params->contentType));
    if (!kind) return std::nullopt;
    const PlayerState &s = state();
    RemotePlayRequest r;
    r.kind = *kind;
    r.accountId = m_account->id;
    r.streamId = item->id;
    if (m_params->contentType == StreamType::series) r.seriesId = m_params->seriesId;
    r.containerExtension = item->containerExtension;
    r.seasonNumber = item->season;
    r.episodeNumber = item->episode;
    r.title = pageTitle();
    if (m_account->credentials.sourceType == AccountSourceType::m3u) r.channelKey = item->channelKey;
    // Live channels have no position to resume, and 0 is left out because it is the start anyway.
    if (m_params->contentType != StreamType::live && s.position != 0) r.startPosition = std::chrono::microseconds(s.position);
    r.wasPlaying = s.playing;
    r.audioLanguage = trackLanguageCode(s.track.audio);
    // "no" is the track id for subtitles switched off. That is sent as its own flag, so it differs
    // from a track whose language is unknown.
    r.subtitlesOff = s.track.subtitle.id == QLatin1String("no");
    if (!r.subtitlesOff) r.subtitleLanguage = trackLanguageCode(s.track.subtitle);
    return r;
}

QVariant PlayerPage::remotePlayRequest() const {
    const auto request = currentRemotePlayRequest();
    if (!request) return {};
    // Goes through JSON text to turn the request into plain variant maps; with no request the
    // result is an invalid QVariant.
    return QJsonDocument::fromJson(QByteArray::fromStdString(request->toJson().dump())).toVariant();
}

}  // namespace brevlin
