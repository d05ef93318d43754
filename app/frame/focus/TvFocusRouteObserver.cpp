/*
 * Follows the router's page changes and announces the name of the page on top, ignoring routes
 * that are not pages and changes that leave the name the same.
 */
#include "app/frame/focus/TvFocusRouteObserver.h"

namespace brevlin {

TvFocusRouteObserver &TvFocusRouteObserver::instance() {
    static TvFocusRouteObserver observer;
    return observer;
}

void TvFocusRouteObserver::didPush(const RouteInfo &route, const std::optional<RouteInfo> &) {
    if (route.isPage) setTop(route.name);
}

void TvFocusRouteObserver::didPop(const RouteInfo &route, const std::optional<RouteInfo> &previous) {
    // Popping the last page leaves an empty name, which is also the initial state.
    if (route.isPage) setTop(previous ? previous->name : QString());
}

void TvFocusRouteObserver::didReplace(const RouteInfo &route, const std::optional<RouteInfo> &) {
    if (route.isPage) setTop(route.name);
}

void TvFocusRouteObserver::setTop(const QString &route) {
    if (route == m_top) return;
    m_top = route;
    emit topRouteChanged(m_top);
}

}  // namespace brevlin
