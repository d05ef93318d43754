/*
 * Drives the home route from the catalogue load to toasts and detail pages. The constructor builds
 * the content, shell and search controllers and a set of models per kind, then wires their
 * signals, so requests from the shell end in the content controller, the search, the collections
 * or the router. onStart begins the load, and from then on state changes arrive in onContentState,
 * which updates the shell, pushes a waiting detail, asks for the line notice and reports refresh
 * results. onClose shuts the controllers down once, whether it is called directly, by onDispose or
 * by the destructor.
 */
#include "app/browse/HomeScreen.h"

#include "app/core/FlavorConfig.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RouteParams.h"

namespace brevlin {

namespace {

CatalogPresence presenceOf(const CatalogSnapshot &s) { return {!s.movies.isEmpty(), !s.series.isEmpty()}; }

}  // namespace

// The class declares m_services before the controllers, so it is filled before their initialisers
// read it; declaring it later would make them read a member not yet built. The logger is copied to
// the base because m_content takes it too.
HomeScreen::HomeScreen(HomeScreenServices services, std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router)
    : ScreenController(logger, std::move(router)),
      m_services(std::move(services)),
      m_content(new HomeContentController(m_services.catalogue, logger, HomeContentController::kSourceLimit)),
      m_shell(new HomeShellModel(this)),
      m_search(new DesktopSearchController(m_services.recentSearches, m_services.clock, this)),
      m_collectionsGate(kCollectionsGate, m_services.clock) {
    m_content->setParent(this);
    // The order is fixed: the header's accessors and the row openers below read movies at 0,
    // series at 1 and live at 2.
    const std::array<BrowseKind, 3> kinds{movieBrowseKind(), seriesBrowseKind(), liveBrowseKind()};
    for (size_t i = 0; i < kinds.size(); ++i) {
        auto *c = new BrowseController(kinds[i], m_content, m_services.collections.get(), this);
        m_kinds[i] = {c, new BrowseGridModel(c, this), new BrowseEntriesModel(c, this), new BrowseGridModel(c, this, true)};
    }
    connect(m_search, &DesktopSearchController::queryChanged, this, [this] {
        // The three main grids get the query together, whichever section is selected; the
        // continue-watching grids do not get it.
        for (auto &k : m_kinds) k.grid->setQuery(m_search->query());
    });
    connect(m_shell, &HomeShellModel::searchCleared, m_search, &DesktopSearchController::clear);
    connect(m_shell, &HomeShellModel::continueWatchingRefreshRequested, this, [this] {
        if (m_services.collections) m_services.collections->refreshContinueWatchingIfStale();
    });
    connect(m_shell, &HomeShellModel::retryRequested, this, [this] { m_content->retryHomeLoad(); });
    connect(m_shell, &HomeShellModel::refreshRequested, this, [this] { m_content->refreshContent(); });
    connect(m_shell, &HomeShellModel::searchRequested, this, &HomeScreen::openSearch);
    connect(m_shell, &HomeShellModel::accountManagementRequested, this, &HomeScreen::openAccountManagement);
    connect(m_content, &HomeContentController::stateChanged, this, &HomeScreen::onContentState);
}

HomeScreen::~HomeScreen() { onClose(); }

void HomeScreen::onStart() {
    ScreenController::onStart();
    // A repeated start still reaches the base class, but must not reset the collections or begin a
    // second load.
    if (m_started) return;
    m_started = true;
    if (auto &c = m_services.collections) {
        c->resetAll();
        if (m_services.resetNowNext) m_services.resetNowNext();
        // Marked here so that the gate counts this reload when onResume next asks whether one is
        // due.
        m_collectionsGate.markRun();
        c->reloadCollections();
        c->loadCategoryVisibility();
    }
    m_content->load();
}

void HomeScreen::onResume() {
    setActive(true);
    // Before the catalogue is loaded a resume reloads nothing, and the gate is not even asked.
    if (loadedOf(m_content->state()) && m_collectionsGate.shouldRun()) reloadCollections();
}

void HomeScreen::onClose() {
    // The content's closed flag guards the whole method, so it can run from onDispose and again
    // from the destructor. The content closes last because the browse controllers were built on
    // it.
    if (m_content->isClosed()) return;
    for (auto &k : m_kinds) k.controller->close();
    m_search->close();
    m_content->close();
}

void HomeScreen::onDispose() {
    onClose();
    ScreenController::onDispose();
}

void HomeScreen::reloadCollections() {
    m_collectionsGate.markRun();
    if (m_services.collections) m_services.collections->reloadCollections();
}

void HomeScreen::onContentState() {
    const HomeContentState &state = m_content->state();
    const auto *loaded = loadedOf(state);
    // The state's index is cast straight to the shell's enum, so the alternatives of
    // HomeContentState and the values of HomeState must keep the same order.
    m_shell->setContent(HomeShellModel::HomeState(state.index()),
                        loaded ? std::optional(presenceOf(*loaded->snapshot)) : std::nullopt, m_content->errorKey());
    if (!loaded) {
        // A waiting detail survives only while home still shows its first screen; any other state
        // without a catalogue drops it, so it cannot open unexpectedly after a later load.
        if (!m_content->firstScreen()) m_pendingDetail.reset();
        return;
    }
    if (m_pendingDetail) {
        // Emptied before the push, so a further state change does not open the same detail twice.
        ContentDetailParams params = *std::exchange(m_pendingDetail, std::nullopt);
        params.items = {QVariant::fromValue(loaded->snapshot)};
        router().pushNamed(routes::contentDetail, params);
    }
    // A section whose list became empty falls back to the first visible one.
    if (m_shell->currentSection() != m_shell->selectedSection()) m_shell->selectHomeSection(m_shell->currentSection());
    if (m_services.lineNotice) {
        QPointer self(this);
        const bool refreshed = loaded->notice && !loaded->notice->failed;
        // Asked on each loaded state; the requester itself ignores repeats for the same account
        // unless refreshed is true. The answer may come after the screen is gone, hence the
        // QPointer.
        m_services.lineNotice->request(loaded->account.credentials, refreshed, [self](const LineNotice &notice) {
            // False tells the requester that nothing was shown, so it does not mark the day.
            if (!self || !self->isActive() || !self->m_services.toasts) return false;
            self->m_services.toasts->showToast(
                buildToast(keyText(lineNoticeKey(notice), lineNoticeArgs(notice)), std::chrono::seconds(10)));
            return true;
        });
    }
    // Later loaded states can carry the same notice, so it is compared with the last one. It is
    // recorded even while the screen is inactive: its toast is then dropped, not postponed, though
    // the collections still reload.
    if (!loaded->notice || loaded->notice == m_lastShownNotice) return;
    m_lastShownNotice = loaded->notice;
    reloadCollections();
    if (isActive()) showNotice(*loaded->notice);
}

void HomeScreen::showNotice(const HomeRefreshNotice &n) {
    if (!m_services.toasts) return;
    if (n.failed) {
        Toast toast = buildToast(keyText(QStringLiteral("home_refresh_failed")), std::chrono::seconds(8));
        toast.actionLabel = keyText(QStringLiteral("button_retry"));
        QPointer self(this);
        // The toast may outlive the screen, so the retry checks the pointer first.
        toast.action = [self] {
            if (self) self->refreshContent();
        };
        m_services.toasts->showToast(std::move(toast));
        return;
    }
    // New items win over a plain change: a count of 3 gives the counted text, a count of 0 with
    // changed set gives "updated", and 0 without it gives "up to date".
    const QVariantMap text = n.newItemCount > 0
                                 ? countedText(QStringLiteral("home_refresh_new_items"), n.newItemCount, {{QStringLiteral("n"), n.newItemCount}})
                             : n.changed ? keyText(QStringLiteral("home_refresh_updated"))
                                         : keyText(QStringLiteral("home_refresh_up_to_date"));
    m_services.toasts->showToast(buildToast(text));
}

void HomeScreen::openSearch() {
    const auto *loaded = loadedOf(m_content->state());
    if (!loaded) return;
    router().pushNamed(routes::search, SearchPageParams{m_shell->currentSection(), QVariant::fromValue(loaded->snapshot)});
}

void HomeScreen::openAccountManagement() { router().pushNamed(routes::accountManagement); }

void HomeScreen::openContentDetail(const QString &type, int row) {
    const StreamType t = streamTypeByName(type);
    // Any type other than movie or series reads the live grid.
    openItem(type, m_kinds[t == StreamType::movie ? 0 : t == StreamType::series ? 1 : 2].grid->itemAt(row));
}

void HomeScreen::openContinueWatching(const QString &type, int row) {
    const StreamType t = streamTypeByName(type);
    openItem(type, m_kinds[t == StreamType::movie ? 0 : t == StreamType::series ? 1 : 2].continueWatching->itemAt(row));
}

void HomeScreen::openItem(const QString &type, const QVariant &item) {
    ContentDetailParams params;
    params.item = item;
    params.type = streamTypeByName(type);
    if (!params.item.isValid()) return;
    const auto *loaded = loadedOf(m_content->state());
    // The item is kept until onContentState sees the whole catalogue; a second pick in the
    // meantime replaces the first.
    if (!loaded && m_content->firstScreen()) {
        m_pendingDetail = std::move(params);
        return;
    }
    // The catalogue travels with the item only while it is loaded.
    if (loaded) params.items = {QVariant::fromValue(loaded->snapshot)};
    router().pushNamed(routes::contentDetail, params);
}

QUrl homeScreenPage() {
    return QUrl(FlavorConfig::isTvFlavorOrFalse() ? QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/CompactHomeScreenPage.qml")
                                                  : QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/HomeScreenPage.qml"));
}

}  // namespace brevlin
