#pragma once
// Stream links: what the player needs to open one catalogue item (the first address, further
// addresses in order, the request headers), by the account's source type. A portal is asked to
// create the link, a playlist channel's own address is looked up (in the playlist loaded in this
// run, else in the catalogue's cache, else by loading the playlist once), a panel's addresses come
// from its URL templates. A playlist channel's id is made from its address, so the cached entry
// of an id plays what the playlist would: a cached channel plays while its playlist's host is down.
//
// Addresses from a portal or a playlist pass only with a network scheme the player plays
// (isNetworkStreamAddress); anything else fails like a missing address and is never handed on.
// Their headers are cleaned as the playlist parser cleans them. Never throws: every error is a
// failure value, its text redacted.

#include "app/core/Result.h"
#include "app/library/catalog/LoadErrors.h"
#include "app/records/AccountCredentials.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace brevlin {

struct StreamLinkRequest {
    AccountCredentials credentials;
    QString contentType;  // "live", "movie" or "series" (episodes)
    QString streamId;
    QString containerExtension;
    QString title;
    std::optional<qint64> durationSecs;
};

struct StreamLink {
    QString streamId;
    QString contentType;
    QString title;
    QString url;
    QStringList alternates;
    std::optional<qint64> durationSecs;
    QMap<QString, QString> headers;
    bool operator==(const StreamLink &) const = default;
};

struct SourceLink {
    QString url;
    std::optional<QMap<QString, QString>> headers;
};

// What the links need of the portal client and the playlist loader.
class StreamLinkSources {
public:
    virtual ~StreamLinkSources() = default;
    // The portal before the MAC address, as the portal client takes them.
    virtual QCoro::Task<std::optional<SourceLink>> createPortalLink(QString accountKey, QString contentType, QString portalUrl,
                                                                    QString mac, QString itemId) = 0;
    virtual std::optional<SourceLink> playlistChannel(const QString &accountKey, const QString &channelId) = 0;
    // The channel as the catalogue's cache holds it from the last sync; none when it holds none.
    virtual QCoro::Task<std::optional<SourceLink>> cachedPlaylistChannel(QString accountKey, QString channelId) = 0;
    virtual QCoro::Task<void> loadPlaylist(QString accountKey, QString playlistUrl) = 0;
};

class StreamLinks {
public:
    explicit StreamLinks(std::shared_ptr<StreamLinkSources> sources) : m_sources(std::move(sources)) {}
    QCoro::Task<Result<StreamLink>> streamLink(StreamLinkRequest request);

private:
    QCoro::Task<Result<StreamLink>> portalLink(StreamLinkRequest request);
    QCoro::Task<Result<StreamLink>> playlistLink(StreamLinkRequest request);
    Result<StreamLink> panelLink(const StreamLinkRequest &request);
    std::shared_ptr<StreamLinkSources> m_sources;
};

}  // namespace brevlin
