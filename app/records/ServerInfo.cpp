/*
 * Gives ServerInfo its printed form and its equality, which compares tuples of references so that
 * no field is copied.
 */
#include "app/records/ServerInfo.h"

#include <tuple>

namespace brevlin {

namespace {
QString shownOrNull(const std::optional<QString> &s) { return s.value_or(QStringLiteral("null")); }
// A field added to ServerInfo takes part in equality only once it is listed here. The tuple refers
// into s and must not outlive it.
auto comparedFields(const ServerInfo &s) {
    return std::tie(s.status, s.expDate, s.maxConnections, s.activeCons, s.createdAt, s.auth, s.isTrial, s.url, s.port,
                    s.httpsPort, s.serverProtocol, s.timezone, s.timeNow, s.channelCount);
}
}  // namespace

QString ServerInfo::textForm() const {
    return QStringLiteral("ServerInfo(status: %1, expDate: %2, maxConnections: %3, activeCons: %4, auth: %5, url: %6, port: %7)")
        .arg(status, shownOrNull(expDate), shownOrNull(maxConnections), shownOrNull(activeCons),
             auth ? QString::number(*auth) : QStringLiteral("null"), shownOrNull(url), shownOrNull(port));
}

bool ServerInfo::operator==(const ServerInfo &o) const { return comparedFields(*this) == comparedFields(o); }

}  // namespace brevlin
