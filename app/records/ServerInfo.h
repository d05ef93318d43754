#pragma once
// An account's line and panel status as its source reports it. Every field but status is
// optional. Equality leaves out message and allowedOutputFormats: a refetch that only changes
// those is not a change the account screens show.

#include <QList>
#include <QString>
#include <optional>

namespace brevlin {

struct ServerInfo {
    QString status = QStringLiteral("unknown");
    std::optional<QString> expDate;  // "2025-01-31 23:59:59.000Z"
    std::optional<QString> maxConnections;
    std::optional<QString> activeCons;
    std::optional<QString> createdAt;
    std::optional<int> auth;  // 1 or 0
    std::optional<QString> isTrial;  // "true" or "false"
    std::optional<QString> message;
    std::optional<QString> url;
    std::optional<QString> port;
    std::optional<QString> httpsPort;
    std::optional<QString> serverProtocol;
    std::optional<QString> timezone;
    std::optional<QString> timeNow;
    QList<QString> allowedOutputFormats;
    std::optional<qint64> channelCount;  // playlists only

    // "ServerInfo(status: .., expDate: .., maxConnections: .., activeCons: .., auth: .., url: .., port: ..)"
    QString textForm() const;
    bool operator==(const ServerInfo &o) const;
};

}  // namespace brevlin
