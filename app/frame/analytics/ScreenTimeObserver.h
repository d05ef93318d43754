#pragma once
// Measures time per screen: a navigator observer that times the route on top and records
// "screen_time" (screen_name, whole seconds > 0) when the user leaves it or the program leaves
// the foreground. Time in the background is not counted. Dialogs (routes without a name) do not
// end the timing of the page under them.

#include "app/core/Clock.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/analytics/AppLifecycleObserver.h"
#include "app/frame/router/RouteDefinition.h"

#include <QObject>
#include <memory>
#include <optional>

namespace brevlin {

class ScreenTimeObserver : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    ScreenTimeObserver(std::shared_ptr<AnalyticsService> analytics, std::shared_ptr<AppLifecycleObserver> lifecycle,
                       std::shared_ptr<Clock> clock = systemClock());

    void didPush(const RouteInfo &route, const std::optional<RouteInfo> &previous) override;
    void didPop(const RouteInfo &route, const std::optional<RouteInfo> &previous) override;
    void didRemove(const RouteInfo &route, const std::optional<RouteInfo> &previous) override;
    void didReplace(const RouteInfo &route, const std::optional<RouteInfo> &previous) override;

private:
    void switchTo(const std::optional<RouteInfo> &route);
    void recordCurrent();
    void restart() { m_started = m_clock->monotonicMicros(); }

    std::shared_ptr<AnalyticsService> m_analytics;
    std::shared_ptr<AppLifecycleObserver> m_lifecycle;
    std::shared_ptr<Clock> m_clock;
    std::optional<QString> m_screen;
    std::optional<int64_t> m_started;  // the stopwatch, running while set
};

}  // namespace brevlin
