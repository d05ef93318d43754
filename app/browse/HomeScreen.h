#pragma once
// HomeScreen: the controller of the "home" route. It starts the catalogue load, resets and
// reloads the selected account's collections, turns each new refresh notice into one toast,
// asks for the account line notice, keeps the selected section valid for the catalogue on
// screen, and holds what the desktop shell's pages bind to: the shell's section model, the
// desktop search, and per kind the browse controller with its grid and entry models.
//
// Owns its HomeContentController (closed with the screen) and the per-kind controllers.
// Threads: UI thread.

#include "app/browse/BrowseController.h"
#include "app/browse/BrowseEntriesModel.h"
#include "app/browse/BrowseGridModel.h"
#include "app/browse/DesktopSearchController.h"
#include "app/browse/LineNotice.h"
#include "app/core/Timing.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/RouteParams.h"
#include "app/frame/router/ScreenController.h"
#include "app/frame/shell/HomeShellModel.h"

#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace brevlin {

struct HomeScreenServices {
    std::shared_ptr<HomeCatalogueSource> catalogue;
    std::shared_ptr<CollectionsFeed> collections;
    std::shared_ptr<LineNoticeRequester> lineNotice;  // none: no line notices
    RecentSearchCalls recentSearches;
    ToastHost *toasts = nullptr;
    std::shared_ptr<Clock> clock = systemClock();
    // Resets the guide's now/next state of channel tiles; none in tests that leave the guide out.
    std::function<void()> resetNowNext;
};

class HomeScreen : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(brevlin::HomeContentController *content READ content CONSTANT)
    Q_PROPERTY(brevlin::HomeShellModel *shell READ shell CONSTANT)
    Q_PROPERTY(brevlin::DesktopSearchController *search READ search CONSTANT)
    Q_PROPERTY(brevlin::BrowseController *movies READ movies CONSTANT)
    Q_PROPERTY(brevlin::BrowseController *series READ seriesController CONSTANT)
    Q_PROPERTY(brevlin::BrowseController *live READ live CONSTANT)
    Q_PROPERTY(brevlin::BrowseGridModel *movieGrid READ movieGrid CONSTANT)
    Q_PROPERTY(brevlin::BrowseGridModel *seriesGrid READ seriesGrid CONSTANT)
    Q_PROPERTY(brevlin::BrowseGridModel *liveGrid READ liveGrid CONSTANT)
    Q_PROPERTY(brevlin::BrowseEntriesModel *movieEntries READ movieEntries CONSTANT)
    Q_PROPERTY(brevlin::BrowseEntriesModel *seriesEntries READ seriesEntries CONSTANT)
    Q_PROPERTY(brevlin::BrowseEntriesModel *liveEntries READ liveEntries CONSTANT)
    Q_PROPERTY(brevlin::BrowseGridModel *movieContinue READ movieContinue CONSTANT)
    Q_PROPERTY(brevlin::BrowseGridModel *seriesContinue READ seriesContinue CONSTANT)
    Q_PROPERTY(brevlin::BrowseGridModel *liveContinue READ liveContinue CONSTANT)
    // The settings tab's page and its QML file; none until the composition root gives them.
    Q_PROPERTY(QUrl settingsPageUrl READ settingsPageUrl CONSTANT)
    Q_PROPERTY(QUrl compactSettingsPageUrl READ compactSettingsPageUrl CONSTANT)
public:
    static constexpr std::chrono::seconds kCollectionsGate{30};

    HomeScreen(HomeScreenServices services, std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router);
    ~HomeScreen() override;

    void onStart() override;
    void onResume() override;
    void onClose() override;
    void onDispose() override;

    HomeContentController *content() const { return m_content; }
    HomeShellModel *shell() const { return m_shell; }
    DesktopSearchController *search() const { return m_search; }
    BrowseController *movies() const { return m_kinds[0].controller; }
    BrowseController *seriesController() const { return m_kinds[1].controller; }
    BrowseController *live() const { return m_kinds[2].controller; }
    BrowseGridModel *movieGrid() const { return m_kinds[0].grid; }
    BrowseGridModel *seriesGrid() const { return m_kinds[1].grid; }
    BrowseGridModel *liveGrid() const { return m_kinds[2].grid; }
    BrowseEntriesModel *movieEntries() const { return m_kinds[0].entries; }
    BrowseEntriesModel *seriesEntries() const { return m_kinds[1].entries; }
    BrowseEntriesModel *liveEntries() const { return m_kinds[2].entries; }
    BrowseGridModel *movieContinue() const { return m_kinds[0].continueWatching; }
    BrowseGridModel *seriesContinue() const { return m_kinds[1].continueWatching; }
    BrowseGridModel *liveContinue() const { return m_kinds[2].continueWatching; }
    const std::optional<HomeRefreshNotice> &lastShownNotice() const { return m_lastShownNotice; }

    // The settings tab: a new page object for each build of the tab, owned by `parent` (the tab's
    // item), so leaving the tab closes it.
    struct SettingsTab {
        QUrl wide;
        QUrl compact;
        std::function<QObject *(HomeScreen *, QObject *parent)> make;
    };
    void setSettingsTab(SettingsTab tab) { m_settingsTab = std::move(tab); }
    QUrl settingsPageUrl() const { return m_settingsTab.wide; }
    QUrl compactSettingsPageUrl() const { return m_settingsTab.compact; }
    Q_INVOKABLE QObject *makeSettingsPage(QObject *parent) {
        return m_settingsTab.make ? m_settingsTab.make(this, parent) : nullptr;
    }

    // Pushes "search" with the section and the loaded catalogue; nothing unless loaded.
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void refreshContent() { m_content->refreshContent(); }
    Q_INVOKABLE void retry() { m_content->retryHomeLoad(); }
    Q_INVOKABLE void openAccountManagement();
    // Pushes "content-detail" for a row of a kind's grid ("movie", "series" or "live"); from
    // home's first screen, once the whole catalogue that the detail takes is loaded.
    Q_INVOKABLE void openContentDetail(const QString &type, int row);
    // The same for a continue-watching card, and for a record (a spotlight entry's item).
    Q_INVOKABLE void openContinueWatching(const QString &type, int row);
    Q_INVOKABLE void openItem(const QString &type, const QVariant &item);

private:
    struct KindPage {
        BrowseController *controller = nullptr;
        BrowseGridModel *grid = nullptr;
        BrowseEntriesModel *entries = nullptr;
        BrowseGridModel *continueWatching = nullptr;
    };
    void onContentState();
    void reloadCollections();
    void showNotice(const HomeRefreshNotice &notice);

    HomeScreenServices m_services;
    HomeContentController *m_content;
    HomeShellModel *m_shell;
    DesktopSearchController *m_search;
    std::array<KindPage, 3> m_kinds;
    RefreshThrottle m_collectionsGate;
    std::optional<HomeRefreshNotice> m_lastShownNotice;
    // The detail asked for on home's first screen, pushed with the whole catalogue.
    std::optional<ContentDetailParams> m_pendingDetail;
    SettingsTab m_settingsTab;
    bool m_started = false;
};

// The page of the "home" route: the compact shell in the TV flavour, the wide one otherwise.
QUrl homeScreenPage();

}  // namespace brevlin
