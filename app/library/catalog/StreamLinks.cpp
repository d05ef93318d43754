/*
 * Turns a request for one channel, film or episode into an address the player can open, by a
 * different road for each account type. A portal is asked to create a link, a playlist is searched
 * for the channel and loaded if need be, and panel addresses are built directly from the
 * credentials and the stream id. Each road reports trouble as a failed Result, turning exceptions
 * caught during the lookup or building into one, and only the panel road supplies fallback
 * addresses.
 */
#include "app/library/catalog/StreamLinks.h"

#include "app/core/AppLogger.h"
#include "app/core/net/StreamAddress.h"
#include "app/records/ContentRecords.h"
#include "app/sources/xtream/PlaybackUrls.h"

namespace brevlin {

namespace {

// Needs a non-null exception pointer, as rethrowing is how the type is found; the callers pass
// current_exception from inside a catch block. Failure has its own branch because it can be thrown
// as well.
QString linkErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const Failure &f) {
        return f.message;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

Result<StreamLink> linkFailed(QString message) { return Result<StreamLink>::failure(Failure{std::move(message)}); }

// The address trimmed when it may be opened, else none.
std::optional<QString> playableAddress(const SourceLink &link) {
    // Trimming comes before the check, and the trimmed text is what is returned.
    const QString url = link.url.trimmed();
    if (url.isEmpty() || !isNetworkStreamAddress(url)) return std::nullopt;
    return url;
}

// Missing headers and headers of which cleaning leaves nothing both become an empty map.
QMap<QString, QString> cleaned(const std::optional<QMap<QString, QString>> &headers) {
    if (!headers) return {};
    return cleanChannelHeaders(*headers).value_or(QMap<QString, QString>{});
}

}  // namespace

QCoro::Task<Result<StreamLink>> StreamLinks::streamLink(StreamLinkRequest request) {
    switch (request.credentials.sourceType) {
    case AccountSourceType::stalker: co_return co_await portalLink(std::move(request));
    case AccountSourceType::m3u: co_return co_await playlistLink(std::move(request));
    case AccountSourceType::xtream: break;
    }
    // This road awaits nothing, so it can take the request by reference; the other two take it by
    // value so that it lives in their own coroutine frame across suspensions.
    co_return panelLink(request);
}

QCoro::Task<Result<StreamLink>> StreamLinks::portalLink(StreamLinkRequest r) {
    // Other types, such as series, are refused before the portal is contacted.
    if (r.contentType != QLatin1String("live") && r.contentType != QLatin1String("movie"))
        co_return linkFailed(QStringLiteral("Portal cannot stream \"%1\"").arg(r.contentType));
    try {
        auto link = co_await m_sources->createPortalLink(r.credentials.accountKey(), r.contentType, r.credentials.serverUrl,
                                                         r.credentials.username, r.streamId);
        auto url = link ? playableAddress(*link) : std::nullopt;
        // No link and a link with an unplayable address end in the same failure. Past this line
        // link holds a value, since url can only come from it.
        if (!url) co_return linkFailed(QStringLiteral("Portal create_link failed for \"%1\"").arg(r.streamId));
        co_return Result<StreamLink>::success(
            StreamLink{r.streamId, r.contentType, r.title, *url, {}, r.durationSecs, cleaned(link->headers)});
    } catch (...) {
        co_return Result<StreamLink>::failure(labelledFailure(QStringLiteral("Portal link error"), linkErrorText(std::current_exception())));
    }
}

QCoro::Task<Result<StreamLink>> StreamLinks::playlistLink(StreamLinkRequest r) {
    if (r.contentType != QLatin1String("live")) co_return linkFailed(QStringLiteral("M3U playlists only stream live channels"));
    const QString key = r.credentials.accountKey();
    std::optional<SourceLink> entry;
    try {
        // Goes from the cheapest lookup to the dearest: the direct lookup, then the cached one,
        // then a full load followed by the direct lookup again. An exception at any step skips the
        // rest.
        entry = m_sources->playlistChannel(key, r.streamId);
        if (!entry) entry = co_await m_sources->cachedPlaylistChannel(key, r.streamId);
        if (!entry) {
            co_await m_sources->loadPlaylist(key, r.credentials.serverUrl);
            entry = m_sources->playlistChannel(key, r.streamId);
        }
    } catch (...) {
        entry.reset();  // a failed load counts as not found
    }
    auto url = entry ? playableAddress(*entry) : std::nullopt;
    if (!url) co_return linkFailed(QStringLiteral("No playlist URL for channel \"%1\"").arg(r.streamId));
    // A playlist link has no fallback addresses and no duration.
    co_return Result<StreamLink>::success(
        StreamLink{r.streamId, QStringLiteral("live"), r.title, *url, {}, std::nullopt, cleaned(entry->headers)});
}

Result<StreamLink> StreamLinks::panelLink(const StreamLinkRequest &r) {
    bool ok = false;
    // The whole text must be a decimal number: "12a" clears ok, and "0" parses but is refused by
    // the range check.
    const qint64 id = r.streamId.toLongLong(&ok, 10);
    if (!ok || id <= 0) return linkFailed(QStringLiteral("Invalid stream id \"%1\" for %2").arg(r.streamId, r.contentType));
    try {
        QStringList candidates;
        if (r.contentType == QLatin1String("movie") || r.contentType == QLatin1String("series"))
            candidates = vodStreamUrlCandidates(r.credentials, r.containerExtension, r.contentType, id);
        else if (r.contentType == QLatin1String("live"))
            candidates = liveStreamUrlCandidates(r.credentials, id);
        // An unmatched content type leaves the list empty; this must be ruled out before
        // takeFirst, which needs an element.
        if (candidates.isEmpty()) return linkFailed(QStringLiteral("Unknown content type \"%1\"").arg(r.contentType));
        // The first candidate becomes the main address and the rest stay as fallbacks in their
        // order: of three, two remain.
        const QString first = candidates.takeFirst();
        return Result<StreamLink>::success(StreamLink{r.streamId, r.contentType, r.title, first, candidates, r.durationSecs, {}});
    } catch (...) {
        return Result<StreamLink>::failure(labelledFailure(QStringLiteral("Error building stream source"), linkErrorText(std::current_exception())));
    }
}

}  // namespace brevlin
