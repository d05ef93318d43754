#pragma once
// The scope route observer: a navigator observer that the application root adds to the router
// and every TvFocusScope follows, so that only the scope of the top route reacts to keys. It
// knows only the name of the page route on top (dialogs are not pages).
//
// One for the process, like the lifecycle it sits beside. UI thread only.

#include "app/frame/router/RouteDefinition.h"

#include <QObject>
#include <QString>

namespace brevlin {

class TvFocusRouteObserver : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    static TvFocusRouteObserver &instance();

    const QString &topRoute() const { return m_top; }

    void didPush(const RouteInfo &route, const std::optional<RouteInfo> &) override;
    void didPop(const RouteInfo &route, const std::optional<RouteInfo> &previous) override;
    void didReplace(const RouteInfo &route, const std::optional<RouteInfo> &) override;

    // Test hook: forgets the top route.
    void TEST_reset() { setTop({}); }

signals:
    void topRouteChanged(const QString &route);

private:
    void setTop(const QString &route);
    QString m_top;
};

}  // namespace brevlin
