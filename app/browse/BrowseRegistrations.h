#pragma once
// The browse screens' rows of the service registry and routes: the collections feed and panel
// information the home screen reads, the "home" and "search" routes, the player's side panels,
// and the "content-detail" route.

#include "app/browse/HomeScreen.h"
#include "app/core/ServiceLocator.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace brevlin {

struct BrowseOptions {
    // The settings tab of a new home screen; none leaves the home screen without one.
    std::function<HomeScreen::SettingsTab()> settingsTab;
};

// Needs the AppRouter, AppCollections, ToastHost, AppLogger, the accounts' and catalogue's use
// cases, the recent searches, PanelInfoController, PanelNoticeStore and NowNextController in the
// registry when a screen is built; SupportInboxController and AnalyticsService when registered.
void registerBrowseScreens(ServiceLocator &registry, BrowseOptions options);

// A screen per page over the catalogue's details, the guide and the collections the application
// root shares; the compact page only off the desktop flavour. releaseActivePlayer lets a player
// held in the mini player go before the detail opens another.
void registerContentDetailRoute(ServiceLocator &registry, std::function<QCoro::Task<void>()> releaseActivePlayer);

}  // namespace brevlin
