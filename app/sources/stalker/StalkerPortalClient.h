#pragma once
// The process's one client of Stalker/MAG middleware portals: it talks to a portal as a MAG200
// set-top box would.
//
// - Endpoint discovery tries the portal's candidate "portal.php"/"load.php" addresses one after
//   another with the "handshake" action; the first that gives a bearer token becomes the session
//   of that portal and MAC (kept for the process). One discovery per portal and MAC runs at a
//   time; concurrent callers share it.
// - Every handshake is followed by "get_profile" with the new token: middleware adopts a token
//   only then, and refuses every other action with it until it has.
// - Every request is a GET in the "JsHttpRequest" form with the box's User-Agent, the MAC cookie
//   and the token, limited to 12 s and to a body size that suits its action. Requests never
//   throw: a failure is logged ("[STALKER] ...") and handed back as a SourceError with the
//   logged text (the HTTP helper's kind and status; badBody for an answer that is no JSON
//   object). An answer without "js" (or the portal's plain "Authorization failed.") is taken for
//   an expired token: one handshake at the same endpoint, then the request once more.
// - The MAC must be six pairs of hex digits joined by ":" (an invalid one fails before any
//   request) and goes into the cookie as written; tokens with anything but visible ASCII are
//   refused; only http and https portals are contacted.
// - The catalogue (channels and movies) is loaded once per account at a time, paged up to the
//   portal's page count with a bound far above real catalogues; its portal commands are kept so
//   that a link can be created later. Links and their URLs are data: nothing here opens a stream.
// Every operation names the portal before the MAC address (an endpoint stands where the portal
// is not known yet), as the session key does. UI thread only. Operations hold the client's state
// by shared pointer, so work that outlives the client touches nothing of it.

#include "app/core/net/Http.h"
#include "app/core/net/SourceError.h"
#include "app/records/ContentRecords.h"
#include "app/records/EpgRecords.h"
#include "app/sources/stalker/PortalAddress.h"
#include "app/sources/stalker/PortalJson.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace brevlin {

struct PortalSession {
    QString endpoint;  // the ".../portal.php" or ".../load.php" that answered the handshake
    QString token;
    bool operator==(const PortalSession &) const = default;
};

struct PortalCatalogue {
    QList<LiveStream> channels;
    QList<MediaCategory> liveCategories;
    QList<Movie> movies;
    QList<MediaCategory> vodCategories;
    // False when a page of the list could not be fetched or read: the list is then the rows of
    // the pages before it, not the portal's list.
    bool channelsComplete = true;
    bool moviesComplete = true;
    bool operator==(const PortalCatalogue &) const = default;
};

struct PortalLink {
    QString url;
    QMap<QString, QString> headers;
    bool operator==(const PortalLink &) const = default;
};

using PortalParams = QList<std::pair<QString, QString>>;
using PortalCategoryMap = QList<std::pair<QString, QString>>;  // id -> title, in portal order

class StalkerPortalClient {
public:
    static constexpr std::chrono::milliseconds kRequestLimit{12'000};
    // Pages read of one list at most; reached only by a portal that never stops paging.
    static constexpr int kMaxPages = 10'000;
    // Body caps: one object (token, profile, link, a channel's next programmes) ...
    static constexpr qint64 kSmallAnswerBytes = qint64(1) << 20;
    // ... and one page of a list or a category list of a large catalogue.
    static constexpr qint64 kListAnswerBytes = qint64(64) << 20;

    explicit StalkerPortalClient(std::shared_ptr<HttpClient> http, std::chrono::milliseconds requestLimit = kRequestLimit,
                                 int maxPages = kMaxPages);

    // ---- session ----
    QCoro::Task<SourceResult<PortalJson>> portalGetJson(QString endpoint, QString mac, std::optional<QString> token,
                                                        PortalParams params);
    // The token of a handshake answer; a failure (badBody) when the answer holds no usable one.
    QCoro::Task<SourceResult<QString>> portalHandshake(QString endpoint, QString mac);
    QCoro::Task<SourceResult<PortalJson>> portalRequest(QString portal, QString mac, PortalSession session, PortalParams params);
    // Fails with "Stalker portal handshake failed for <portal>" when no endpoint answers, with the
    // kind and status of the candidate that got furthest: an answer without a token (badBody),
    // else a refused status, else the transport failure; badUrl when there is no candidate.
    // Fails at once, sending nothing and with no kind, when the MAC is not a MAC address.
    QCoro::Task<SourceResult<QString>> discoverPortalEndpoint(QString portal, QString mac);
    // Fails as discoverPortalEndpoint does.
    QCoro::Task<SourceResult<PortalSession>> ensurePortalSession(QString portal, QString mac);
    // False when no session can be made, no profile comes back, or the profile's status says the
    // MAC is not registered (1) or a login is required (2).
    QCoro::Task<bool> checkPortalProfile(QString portal, QString mac);
    std::optional<PortalSession> session(const QString &portal, const QString &mac) const;

    // ---- catalogue, links, guide ----
    QCoro::Task<SourceResult<PortalCatalogue>> loadPortalCatalogue(QString sourceKey, QString portal, QString mac,
                                                                   QString allLabel = QStringLiteral("All"));
    // Fails only when no session can be made; none when no command or no link is known.
    QCoro::Task<SourceResult<std::optional<PortalLink>>> createPortalLink(QString sourceKey, QString contentType, QString portal,
                                                                          QString mac, QString itemId);
    QCoro::Task<QList<EpgProgram>> getPortalShortEpg(QString channelId, QString portal, QString mac);
    // Drops the account's portal commands and its catalogue load.
    void clearCatalogueCache(const QString &sourceKey);
    bool hasLinkCommands(const QString &sourceKey) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The stable id of a row without a usable one: 1,000,000,000 plus the 32-bit FNV-1a of the
// UTF-8 of its cmd (else name, else "") modulo 1,000,000,000.
qint64 portalItemId(const JsonElement &row);
std::optional<QString> portalArtwork(const JsonElement &row);
std::optional<LiveStream> portalChannelToLiveStream(const JsonElement &row, const QString &id, const QString &categoryId);
std::optional<Movie> portalVodToMovie(const JsonElement &row, const QString &id, const QString &categoryId);
QList<MediaCategory> portalCategories(const PortalCategoryMap &categories, const QSet<QString> &usedIds, const QString &allLabel);

}  // namespace brevlin
