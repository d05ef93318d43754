#pragma once
// One entry of the route table, the page a route builds, and what navigator observers hear.

#include <QString>
#include <QUrl>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brevlin {

class ScreenController;

// What a route's builder makes of the route's argument record: the screen to show and its
// controller. A builder throws RouteArgumentError for a missing record and RouteArgumentTypeError
// for a record of another kind.
struct RouteBuild {
    QUrl component;
    std::shared_ptr<ScreenController> controller;
};

struct RouteDefinition {
    QString name;
    std::function<RouteBuild(const std::any &arguments)> builder;
    std::optional<QString> transition;  // none: the default fade
    std::chrono::milliseconds enterDuration{200};
    std::chrono::milliseconds exitDuration{200};
};

class RouteArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
class RouteArgumentTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A route as navigator observers see it; dialogs and sheets are not pages.
struct RouteInfo {
    QString name;
    bool isPage = true;
    bool operator==(const RouteInfo &) const = default;
};

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const RouteInfo & /*route*/, const std::optional<RouteInfo> & /*previous*/) {}
    virtual void didPop(const RouteInfo & /*route*/, const std::optional<RouteInfo> & /*previous*/) {}
    virtual void didRemove(const RouteInfo & /*route*/, const std::optional<RouteInfo> & /*previous*/) {}
    virtual void didReplace(const RouteInfo & /*newRoute*/, const std::optional<RouteInfo> & /*oldRoute*/) {}
};

}  // namespace brevlin
