/*
 * Maps Qt's reachability and transport medium to a list that holds exactly one kind. The query and
 * the change stream share this mapping, so both report a given network state alike.
 */
#include "app/frame/connectivity/NetworkInterfaces.h"

#include <QNetworkInformation>

namespace brevlin {

// An empty list gives false, just like {none}; {none, wifi} gives true.
bool anyInterfaceUp(const std::vector<InterfaceKind> &kinds) {
    for (InterfaceKind k : kinds)
        if (k != InterfaceKind::none) return true;
    return false;
}

QtNetworkInterfaces::QtNetworkInterfaces() {
    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    // Asked for again because loading a backend can fail; without one there are no change signals
    // to connect.
    if (auto *info = QNetworkInformation::instance()) {
        auto publish = [this] { m_changes.publish(current()); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, publish);
        // The medium can change while reachability stays the same, for example from cable to
        // Wi-Fi.
        connect(info, &QNetworkInformation::transportMediumChanged, this, publish);
    }
}

std::vector<InterfaceKind> QtNetworkInterfaces::current() const {
    auto *info = QNetworkInformation::instance();
    if (!info) return {InterfaceKind::other};  // no backend here: assume online, the probe decides
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {InterfaceKind::none};
    case QNetworkInformation::Reachability::Unknown:
        return {InterfaceKind::other};
    // Local, Site and Online all count as up; the medium then selects the kind.
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {InterfaceKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular: return {InterfaceKind::mobile};
    case QNetworkInformation::TransportMedium::WiFi: return {InterfaceKind::wifi};
    case QNetworkInformation::TransportMedium::Bluetooth: return {InterfaceKind::bluetooth};
    default: return {InterfaceKind::other};
    }
}

QCoro::Task<Result<std::vector<InterfaceKind>>> QtNetworkInterfaces::upInterfaces() {
    co_return Result<std::vector<InterfaceKind>>::success(current());
}

}  // namespace brevlin
