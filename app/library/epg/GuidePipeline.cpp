/*
 * Routes a guide request by account source type and turns what the source gives into an EpgData.
 * The panel path reads the cache, runs fetchXtreamGuide when the entry is missing or stale, writes
 * the result back, and turns a thrown error into a failure result. Inside that fetch an
 * unsuccessful panel step is not an error: the programmes found so far stay and the next source is
 * tried. EpgForChannel reaches the pipeline through a stored function, so it holds no pointer of
 * its own.
 */
#include "app/library/epg/GuidePipeline.h"

#include "app/library/epg/EpgService.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "app/sources/xtream/XtreamConversions.h"
#include "app/sources/xtream/XtreamUrls.h"

namespace brevlin {

namespace {

// Redacts the error text only; the label goes out as given, so it must never carry account data.
Failure labelled(const QString &label, const QString &error) { return Failure{label + QStringLiteral(": ") + redactSecrets(error)}; }

// Text that is not a number, or that overflows 64 bits, gives 0, which portalGuide takes as no
// usable id.
qint64 decimalStreamId(const QString &text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

// Stream id "1234" without a guide id gives {1234, "1234"}; "abc" with guide id "news.1" gives {0,
// "news.1"}.
EpgChannelRef EpgChannelRef::of(const QString &streamId, const QString &epgChannelId, const QString &channelName) {
    return EpgChannelRef{decimalStreamId(streamId), epgChannelId.isEmpty() ? streamId : epgChannelId, channelName};
}

GuidePipeline::GuidePipeline(Sources sources, std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock)
    : m_sources(std::move(sources)), m_logger(std::move(logger)), m_clock(std::move(clock)),
      m_cache(m_sources.catalog, m_logger, m_clock) {}

QCoro::Task<Result<EpgData>> GuidePipeline::channelGuide(AccountCredentials credentials, EpgChannelRef channel) {
    switch (credentials.sourceType) {
    case AccountSourceType::m3u:
        co_return Result<EpgData>::success(co_await playlistGuide(std::move(credentials), std::move(channel)));
    case AccountSourceType::stalker:
        co_return Result<EpgData>::success(co_await portalGuide(std::move(credentials), std::move(channel)));
    // A source type without a case above is handled as a panel.
    default:
        co_return co_await panelGuide(std::move(credentials), std::move(channel));
    }
}

QCoro::Task<EpgData> GuidePipeline::playlistGuide(AccountCredentials credentials, EpgChannelRef channel) {
    auto playlists = m_sources.playlists;
    auto epg = m_sources.epg;
    auto logger = m_logger;
    const QString key = credentials.accountKey();
    try {
        const QString label = m_sources.uncategorizedLabel ? m_sources.uncategorizedLabel() : QStringLiteral("Uncategorized");
        auto load = playlists->loadPlaylist(key, label, credentials.serverUrl);
        PlaylistResult playlist = co_await std::move(load);
        // Thrown so that a failed load takes the same way out as other errors here: logged below,
        // then an empty guide.
        if (playlist.isFailure()) throw std::runtime_error(playlist.failure().message.toStdString());
        auto lookup = epg->playlistChannelProgrammes(key, channel.channelKey);
        const QList<EpgProgram> programmes = co_await std::move(lookup);
        co_return EpgData::of(channel.channelKey, channel.channelName, programmes);
    } catch (...) {
        logger->logError(QStringLiteral("[M3U] EPG lookup failed: ") + errorText(std::current_exception()), kTag);
    }
    co_return EpgData::of(channel.channelKey, channel.channelName, {});
}

QCoro::Task<EpgData> GuidePipeline::portalGuide(AccountCredentials credentials, EpgChannelRef channel) {
    auto portals = m_sources.portals;
    // Stream id 42 is sent as "42"; for 0 or less the channel key stands in, so "abc" is sent as
    // it is.
    const QString id = channel.streamId >= 1 ? QString::number(channel.streamId) : channel.channelKey;
    auto ask = portals->getPortalShortEpg(id, credentials.serverUrl, credentials.username);
    QList<EpgProgram> programmes = co_await std::move(ask);
    co_return EpgData::of(channel.channelKey, channel.channelName, std::move(programmes));
}

QCoro::Task<Result<EpgData>> GuidePipeline::panelGuide(AccountCredentials credentials, EpgChannelRef channel) {
    std::optional<QString> error;
    try {
        const QString key = credentials.accountKey();
        auto read = m_cache.readCachedGuide(key, channel.channelKey);
        std::optional<CachedEpgData> cached = co_await std::move(read);
        // A stale entry is not kept as a fallback: if the fetch below throws, the caller gets a
        // failure.
        if (cached && m_cache.isCachedGuideFresh(*cached)) co_return Result<EpgData>::success(std::move(cached->epgData));
        auto fetch = fetchXtreamGuide(credentials, channel);
        EpgData guide = co_await std::move(fetch);
        // The guide is passed as a copy because it is still moved into the result below. Empty
        // guides are cached too, which spares a channel without programmes a new fetch for 600 s.
        auto write = m_cache.cacheChannelGuide(key, guide);
        co_await std::move(write);
        co_return Result<EpgData>::success(std::move(guide));
    } catch (...) {
        error = errorText(std::current_exception());
    }
    co_return Result<EpgData>::failure(labelled(QStringLiteral("Error fetching EPG data"), *error));
}

// Tries three sources in turn and throws when no client can be made; panelGuide catches that. If
// none has a current or upcoming programme, the short EPG's programmes are returned even when all
// are past.
QCoro::Task<EpgData> GuidePipeline::fetchXtreamGuide(AccountCredentials credentials, EpgChannelRef channel) {
    auto made = m_sources.xtream->getXtreamClient(credentials);
    if (made.isFailure()) throw std::runtime_error(made.failure().message.toStdString());
    std::shared_ptr<XtreamCode> client = made.value();
    const XtreamLiveStreamItem item = liveItemForStream(channel.streamId, channel.channelKey, channel.channelName);
    // Reads the clock at each call, since the awaits between the steps can take seconds. It holds
    // `this`, so the pipeline must outlive the fetch.
    const auto upcoming = [this](const QList<EpgProgram> &p) { return hasCurrentOrUpcomingEntry(p, m_clock->now()); };

    QList<EpgProgram> programmes;
    auto shortEpg = client->loadShortEpg(item, CallOptions{kPanelStepLimit});
    const SourceResult<XtreamShortEpg> brief = co_await std::move(shortEpg);
    if (brief.isSuccess()) programmes = shortEpgToEpgData(brief.value(), channel.channelKey, channel.channelName).programs;

    if (!upcoming(programmes)) {
        auto tableLoad = client->loadEpgTable(item, CallOptions{kPanelStepLimit});
        const SourceResult<XtreamEpgTable> table = co_await std::move(tableLoad);
        if (table.isSuccess()) {
            QList<EpgProgram> fromTable;
            for (const XtreamEpgEntry &e : table.value().entries)
                if (auto p = epgTableEntryToProgramme(e)) fromTable.append(std::move(*p));
            // A table with nothing current or upcoming must not replace what the short EPG gave.
            if (upcoming(fromTable)) programmes = std::move(fromTable);
        }
    }

    const std::optional<QString> guideUrl = xmltvUrl(credentials);
    // A key equal to the stream id means the channel has no separate guide id to look up: stream
    // 42 with key "42" skips this step, with key "news.1" it goes on.
    if (!upcoming(programmes) && !channel.channelKey.isEmpty() && channel.channelKey != QString::number(channel.streamId) &&
        guideUrl) {
        const QString key = credentials.accountKey();
        std::weak_ptr<GuideCatalog> catalog = m_sources.catalog;
        WantedIdsProvider wanted = [catalog, key]() -> QCoro::Task<std::optional<QSet<QString>>> {
            // The provider holds the catalogue weakly and may run after it is gone; the locked
            // pointer then keeps it alive across the await.
            auto c = catalog.lock();
            if (!c) co_return std::nullopt;
            auto read = c->cachedLiveStreams(key);
            const QList<LiveStream> channels = co_await std::move(read);
            co_return wantedGuideChannels(channels);
        };
        auto epg = m_sources.epg;
        auto xmltv = epg->xmltvProgrammesFor(key, channel.channelKey, std::move(wanted), *guideUrl);
        QList<EpgProgram> fromXmltv = co_await std::move(xmltv);
        if (upcoming(fromXmltv)) programmes = std::move(fromXmltv);
    }
    co_return EpgData::of(channel.channelKey, channel.channelName, std::move(programmes));
}

QCoro::Task<Result<EpgData>> EpgForChannel::execute(std::optional<EpgRequest> request) {
    if (!request) co_return Result<EpgData>::failure(Failure{QStringLiteral("Account info is required")});
    // The copy lives in the coroutine frame, so the callable and its captures last until the
    // awaited call ends.
    auto call = m_channelGuide;
    co_return co_await call(std::move(request->credentials), std::move(request->channel));
}

}  // namespace brevlin
