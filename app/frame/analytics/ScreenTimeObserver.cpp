/*
 * Times the named screen on top, using the screen name and the start of a stopwatch as its state.
 * Navigation that changes the screen goes through switchTo, which records the old screen before it
 * starts the new one. Leaving the foreground records and stops the stopwatch; coming back starts
 * it afresh for the same screen.
 */
#include "app/frame/analytics/ScreenTimeObserver.h"

namespace brevlin {

ScreenTimeObserver::ScreenTimeObserver(std::shared_ptr<AnalyticsService> analytics,
                                       std::shared_ptr<AppLifecycleObserver> lifecycle, std::shared_ptr<Clock> clock)
    : m_analytics(std::move(analytics)), m_lifecycle(std::move(lifecycle)), m_clock(std::move(clock)) {
    connect(m_lifecycle.get(), &AppLifecycleObserver::foregroundChanged, this, [this](bool foreground) {
        if (!foreground) recordCurrent();
        else if (m_screen) restart();
    });
}

void ScreenTimeObserver::recordCurrent() {
    const int64_t elapsed = m_started ? m_clock->monotonicMicros() - *m_started : 0;
    // Cleared so that a switch made in the background cannot count the same span again.
    m_started.reset();
    // Part seconds are dropped: 2,900,000 microseconds record 2, and 900,000 record nothing.
    const int64_t seconds = elapsed / 1'000'000;
    if (m_screen && seconds > 0)
        m_analytics->logEvent(QStringLiteral("screen_time"), Json{{"screen_name", toStd(*m_screen)}, {"seconds", seconds}});
}

void ScreenTimeObserver::switchTo(const std::optional<RouteInfo> &route) {
    recordCurrent();
    m_screen.reset();
    if (!route || route->name.isEmpty()) return;
    m_screen = route->name;
    m_analytics->setCurrentScreen(route->name);
    // In the background the stopwatch stays unset until the foreground signal starts it.
    if (m_lifecycle->foreground()) restart();
}

void ScreenTimeObserver::didPush(const RouteInfo &route, const std::optional<RouteInfo> &) {
    if (!route.isPage || route.name.isEmpty()) return;  // a dialog over the page: the page stays timed
    switchTo(route);
}

void ScreenTimeObserver::didReplace(const RouteInfo &route, const std::optional<RouteInfo> &) { switchTo(route); }

void ScreenTimeObserver::didRemove(const RouteInfo &, const std::optional<RouteInfo> &previous) {
    if (previous) switchTo(previous);
}

void ScreenTimeObserver::didPop(const RouteInfo &route, const std::optional<RouteInfo> &previous) {
    // m_screen never holds an empty name, so popping a nameless dialog does not match and the page
    // keeps its time.
    if (m_screen && route.name == *m_screen) switchTo(previous);
}

}  // namespace brevlin
