/*
 * Turns the route's item, and whatever a background load adds to it, into the values and row
 * models a content page binds to, and into play lists for the player. onStart() publishes the bare
 * item first and then runs one load coroutine, which writes its result into m_details. A state
 * change there runs refreshRows(), which refills the three models and emits viewChanged, so that
 * bindings read the getters again. The getters keep no copies: they compute from m_item, the
 * details state and the shared collection controllers. Coroutines test a QPointer to the screen
 * after an await before touching members, because the screen can be gone by then.
 */
#include "app/browse/ContentDetailScreen.h"

#include "app/core/ExternalLinks.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/library/epg/GuideScheduleModel.h"

#include <QJsonDocument>
#include <exception>

namespace brevlin {

namespace {

// An absent value and an empty text both come out as an empty string, so a caller that must tell
// them apart tests has_value() first, as loadSchedule() does.
QString textOf(const OptionalText &t) { return t.has_value() ? (*t).toString() : QString(); }

// The stream id of a movie or channel as a number; 0 when it is none or not a number.
qint64 numericId(const QString &text) {
    // Apart from surrounding spaces the whole text must be a number: "12ab" gives 0, and so does a
    // value beyond 64 bits. Both loads reject 0 as an invalid id; a negative number passes
    // through.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

QUrl contentDetailPage() { return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/ContentDetailPage.qml")); }
QUrl compactContentDetailPage() { return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/CompactContentDetailPage.qml")); }

ContentDetailScreen::ContentDetailScreen(ContentDetailServices services, std::shared_ptr<const AppLogger> logger,
                                         std::shared_ptr<AppRouter> router)
    : ScreenController(std::move(logger), std::move(router)),
      m_s(std::move(services)),
      m_details(new ContentDetailsController(this)),
      m_episodes(new DetailEpisodesModel(this)),
      m_schedule(new GuideScheduleModel(this)),
      m_compactSchedule(new GuideScheduleModel(this)) {
    // These three get a default here, so later code calls them without a test. The other services
    // may be left empty and are tested before use.
    if (!m_s.openLink) m_s.openLink = [](QString link) { return openWebLink(std::move(link)); };
    if (!m_s.isTvFlavor) m_s.isTvFlavor = [] { return FlavorConfig::isTvFlavorOrFalse(); };
    if (!m_s.clock) m_s.clock = systemClock();
    // Details and continue-watching changes go through refreshRows(), since the rows carry the
    // selected season's episodes and their progress. Favourites and watch-later changes touch no
    // row, only flags read by getters, so they emit viewChanged directly.
    connect(m_details, &ContentDetailsController::stateChanged, this, &ContentDetailScreen::refreshRows);
    if (m_s.favorites)
        m_connections.push_back(connect(m_s.favorites.get(), &CollectionListController::stateChanged, this, &ContentDetailScreen::viewChanged));
    if (m_s.watchLater)
        m_connections.push_back(connect(m_s.watchLater.get(), &CollectionListController::stateChanged, this, &ContentDetailScreen::viewChanged));
    if (m_s.continueWatching)
        m_connections.push_back(
            connect(m_s.continueWatching.get(), &ContinueWatchingController::stateChanged, this, &ContentDetailScreen::refreshRows));
}

ContentDetailScreen::~ContentDetailScreen() {
    // The shared controllers can outlive the screen. Their connections are cut here, while the
    // members still exist; QObject's own disconnecting comes only after this class's members are
    // destroyed.
    for (const auto &c : m_connections) disconnect(c);
}

// ---- start and close ----------------------------------------------------------------------------

void ContentDetailScreen::onStart() {
    ScreenController::onStart();
    // A second start must not log the event again or run a second load beside the first.
    if (m_started) return;
    m_started = true;
    // The pointer form of any_cast gives null for another type instead of throwing. m_params then
    // stays empty, contentType() answers an empty string, and the completion is still fulfilled so
    // that a waiter does not hang.
    const auto *params = std::any_cast<ContentDetailParams>(&this->params());
    if (!params) {
        m_loadDone.complete();
        return;
    }
    m_params = *params;
    m_contentType = toName(m_params->type);
    m_item = detailItemOf(m_params->item);
    if (m_s.analytics) {
        const auto id = contentIdOf(m_item);
        // An item without an id is still logged, with a JSON null as its stream_id.
        m_s.analytics(QStringLiteral("content_open"),
                      Json{{"content_type", toStd(m_contentType)}, {"stream_id", id ? Json(toStd(*id)) : Json(nullptr)}});
    }
    // The season is chosen before the rows are built, because refreshRows() looks the episodes up
    // by the selected season.
    if (const auto *s = std::get_if<Series>(&m_item)) m_details->selectFirstSeason(m_contentType, s->seasonEpisodes);
    // Publishes the route item's own fields at once, so the page has content while the load runs.
    refreshRows();
    if (m_contentType == QLatin1String("movie") || m_contentType == QLatin1String("series")) loadDetails();
    else if (m_contentType == QLatin1String("live")) loadSchedule();
    else m_loadDone.complete();
}

// Once m_details is closed, retryDetails() does nothing, as it tests isClosed().
void ContentDetailScreen::onDispose() {
    m_details->close();
    ScreenController::onDispose();
}

// ---- loads --------------------------------------------------------------------------------------

QString ContentDetailScreen::redacted(const QString &text) const {
    // The logger masks what looks like a secret; a panel's own user name and password are masked
    // also where they appear in a shape the patterns do not know.
    QString out = text;
    // The account's own values are masked before the general patterns run. Those under three
    // characters are left alone: with a user name of "tv", each "tv" in an ordinary message would
    // turn into "***". Until a load has stored m_account, only the patterns apply.
    if (m_account) {
        for (const QString &secret : {m_account->credentials.password, m_account->credentials.username})
            if (secret.size() >= 3) out.replace(secret, QStringLiteral("***"));
    }
    return redactSecrets(out);
}

// The text reaches only the log. The page learns of a provider failure through detailsFailed(), so
// m_detailsFailed must be set before this call ends the loading state.
void ContentDetailScreen::endLoad(const QString &message) {
    logger().logError(QStringLiteral("Content details not loaded: ") + redacted(message), kTag);
    m_details->stopLoading();
}

// A missing service, a failed lookup and no chosen account all give nullopt; callers cannot tell
// them apart and treat each as having no account.
QCoro::Task<std::optional<IptvAccount>> ContentDetailScreen::activeAccount() {
    if (!m_s.loadActiveAccount) co_return std::nullopt;
    auto loaded = co_await m_s.loadActiveAccount();
    if (!loaded || !loaded.value().account) co_return std::nullopt;
    co_return loaded.value().account;
}

void ContentDetailScreen::retryDetails() {
    // Only loadDetails() sets m_detailsFailed, so a channel never gets past this test and
    // loadDetails() is the right load to repeat. The loading() test stops a second press while a
    // retry is running.
    if (!m_detailsFailed || loading() || m_details->isClosed()) return;
    m_detailsFailed = false;
    // The old completion has already been fulfilled by the failed load, so a fresh one is needed
    // for loadDone() to mean the retry.
    m_loadDone = Completion();
    loadDetails();
}

QCoro::Task<void> ContentDetailScreen::loadDetails() {
    // The caller does not wait for this coroutine, so the screen may be destroyed while it is
    // suspended. The results are gathered in locals, which live in the coroutine's frame, and
    // members are touched only after self has been tested.
    QPointer self(this);
    m_details->startLoading();
    const bool movie = m_contentType == QLatin1String("movie");
    std::optional<QString> message;
    std::optional<QString> thrown;
    bool providerFailed = false;
    try {
        auto account = co_await activeAccount();
        if (!self) co_return;
        // Stored before the provider is asked, so that redacted() can mask this account's values
        // in an error text. remotePlayRequest() reads it later too.
        m_account = account;
        if (!account) {
            message = QStringLiteral("No account selected. Please select an account.");
        } else {
            const qint64 id = numericId(contentIdOf(m_item).value_or(QString()));
            // A bad id ends the load without asking the provider and leaves providerFailed false,
            // so no retry is offered for something a retry cannot change.
            if (id == 0) {
                message = movie ? QStringLiteral("Invalid movie ID") : QStringLiteral("Invalid series ID");
            } else if (movie) {
                std::optional<ItemDetailsRequest> request = ItemDetailsRequest{account->credentials, id};
                // Starts as a failure with an empty message, so a missing movieDetails service
                // ends like a failed call: the general text is logged and providerFailed becomes
                // true.
                Result<Movie> loaded = Result<Movie>::failure(Failure{QString()});
                if (m_s.movieDetails) {
                    auto answer = co_await m_s.movieDetails(std::move(request));
                    loaded = std::move(answer);
                }
                if (!self) co_return;
                if (loaded) m_details->showMovieDetails(loaded.value());
                else message = loaded.failure().message.isEmpty() ? QStringLiteral("Failed to load movie details") : loaded.failure().message;
                providerFailed = !loaded;
            } else {
                std::optional<ItemDetailsRequest> request = ItemDetailsRequest{account->credentials, id};
                // As for a movie, the preset failure covers a missing seriesDetails service.
                Result<Series> loaded = Result<Series>::failure(Failure{QString()});
                if (m_s.seriesDetails) {
                    auto answer = co_await m_s.seriesDetails(std::move(request));
                    loaded = std::move(answer);
                }
                if (!self) co_return;
                if (loaded) m_details->showSeriesDetails(loaded.value());
                else message = loaded.failure().message.isEmpty() ? QStringLiteral("Failed to load series details") : loaded.failure().message;
                providerFailed = !loaded;
            }
        }
    } catch (...) {
        // Only the text is kept here. The exception may come out of an await during which the
        // screen was destroyed, so members are left alone until self is tested below.
        thrown = errorText(std::current_exception());
    }
    if (!self) co_return;
    // An exception from any step above, the account lookup included, counts as a provider failure
    // and so allows a retry.
    if (thrown) {
        logger().logError(QStringLiteral("Error loading content details: ") + redacted(*thrown), kTag);
        message = QStringLiteral("Error loading details: ") + *thrown;
        providerFailed = true;
    }
    // Set before the state's emit, so the page sees the notice with the end of the load.
    m_detailsFailed = providerFailed;
    if (message) endLoad(*message);
    // Comes last, so that a waiter on loadDone() finds the final state and m_detailsFailed already
    // in place.
    m_loadDone.complete();
}

// Follows the same pattern as loadDetails(), with the screen tested after each await, but never
// sets m_detailsFailed: a channel has no retry.
QCoro::Task<void> ContentDetailScreen::loadSchedule() {
    QPointer self(this);
    m_details->startLoading();
    std::optional<QString> thrown;
    try {
        auto account = co_await activeAccount();
        if (!self) co_return;
        m_account = account;
        const auto *channel = std::get_if<LiveStream>(&m_item);
        if (!account) {
            endLoad(QStringLiteral("No account selected. Please select an account."));
        } else if (!channel) {
            endLoad(QStringLiteral("Invalid channel ID"));
        } else {
            // A missing stream id becomes "0", which the check below rejects along with a text
            // that is not a number.
            const QString streamText = channel->streamId.has_value() ? textOf(channel->streamId) : QStringLiteral("0");
            EpgChannelRef ref;
            ref.streamId = numericId(streamText);
            // The guide key falls back to the stream id only when the channel id is absent. A
            // channel with stream id 512 and no channel id gets the key "512"; a channel id that
            // is present but empty gives an empty key and is rejected below.
            ref.channelKey = channel->channelId.has_value() ? textOf(channel->channelId) : streamText;
            const QString display = textOf(channel->displayName);
            ref.channelName = channel->displayName.has_value() ? display : channel->name.toString();
            if (ref.streamId == 0 || ref.channelKey.isEmpty()) {
                endLoad(QStringLiteral("Invalid channel ID"));
            } else {
                std::optional<EpgRequest> request = EpgRequest{account->credentials, ref};
                Result<EpgData> guide = Result<EpgData>::failure(Failure{QString()});
                if (m_s.epgForChannel) {
                    auto answer = co_await m_s.epgForChannel(std::move(request));
                    guide = std::move(answer);
                }
                if (!self) co_return;
                // A failed guide just ends the loading state, and the page goes on with the
                // channel's own fields.
                if (guide) m_details->showSchedule(guide.value());
                else m_details->stopLoading();
            }
        }
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (!self) co_return;
    if (thrown) {
        logger().logError(QStringLiteral("Error loading EPG data: ") + redacted(*thrown), kTag);
        m_details->stopLoading();
    }
    m_loadDone.complete();
}

// ---- what the layouts show ----------------------------------------------------------------------

StreamType ContentDetailScreen::streamType() const { return streamTypeByName(m_contentType); }

// Compares each entry's metatype with the exact shared pointer type, so other kinds of entry are
// passed over and null pointers skipped. The first snapshot found is returned as a copy, and
// nullopt means that category lookups have no catalogue to use.
std::optional<CatalogSnapshot> ContentDetailScreen::catalog() const {
    if (!m_params) return std::nullopt;
    // Every opener hands the catalogue it showed the item from (home, search, favourites).
    for (const QVariant &v : m_params->items)
        if (v.metaType() == QMetaType::fromType<std::shared_ptr<const CatalogSnapshot>>())
            if (const auto snapshot = v.value<std::shared_ptr<const CatalogSnapshot>>()) return *snapshot;
    return std::nullopt;
}

std::optional<Series> ContentDetailScreen::currentSeries() const {
    // Loaded details replace the route's series as a whole; the two are not merged field by field.
    if (m_details->state().seriesDetails) return m_details->state().seriesDetails;
    if (const auto *s = std::get_if<Series>(&m_item)) return *s;
    return std::nullopt;
}

std::optional<ContinueWatchingEntry> ContentDetailScreen::progressEntry() const {
    if (!m_s.continueWatching) return std::nullopt;
    return progressEntryFor(m_s.continueWatching->state(), contentIdOf(m_item), streamType());
}

DetailHero ContentDetailScreen::heroValue(bool compact) const {
    const auto &s = m_details->state();
    return detailHeroOf(contentType(), m_item, s.movieDetails, s.seriesDetails, s.loading, compact);
}

QVariantMap ContentDetailScreen::heroMap(const DetailHero &h) {
    // A missing or zero rating gives an empty text and is left out of metaText. A rating of 7.84
    // with the parts "2019" and "Drama" gives metaText "7.8  ·  2019  ·  Drama", while metaParts
    // keeps just the two parts and ratingText holds "7.8".
    const QString rating = h.rating && *h.rating > 0 ? QString::number(*h.rating, 'f', 1) : QString();
    QStringList meta = h.metaParts;
    if (!rating.isEmpty()) meta.prepend(rating);
    return {{QStringLiteral("metaText"), meta.join(QStringLiteral("  \u00B7  "))},
            {QStringLiteral("title"), h.title},
            {QStringLiteral("description"), h.description},
            {QStringLiteral("cast"), h.cast},
            {QStringLiteral("posterUrl"), h.posterUrl},
            {QStringLiteral("backdropUrl"), h.backdropUrl},
            {QStringLiteral("metaParts"), h.metaParts},
            {QStringLiteral("ratingText"), rating},
            {QStringLiteral("isLive"), h.isLive}};
}

QString ContentDetailScreen::primaryLabel() const {
    return primaryActionLabel(progressEntry(), streamType(), m_details->state().seriesDetails);
}

std::optional<QString> ContentDetailScreen::trailerLink() const {
    const auto &s = m_details->state();
    if (m_contentType == QLatin1String("movie")) {
        // Once details are loaded they alone decide: the route item's trailer field is not
        // consulted, even if the details carry none.
        if (s.movieDetails) return trailerLinkOf(s.movieDetails->youtubeTrailer);
        if (const auto *m = std::get_if<Movie>(&m_item)) return trailerLinkOf(m->youtubeTrailer);
    } else if (m_contentType == QLatin1String("series")) {
        if (s.seriesDetails) return trailerLinkOf(s.seriesDetails->youtubeTrailer);
        if (const auto *m = std::get_if<Series>(&m_item)) return trailerLinkOf(m->youtubeTrailer);
    }
    return std::nullopt;
}

bool ContentDetailScreen::showToggles() const {
    // An empty id counts as no id. The toggle actions apply the same test, so the controls are
    // shown only for an item that can be stored.
    const auto id = contentIdOf(m_item);
    return id && !id->isEmpty();
}

bool ContentDetailScreen::isFavorite() const {
    const auto id = contentIdOf(m_item);
    // The key is built from type and id together, so a movie and a series with the same id do not
    // share a mark.
    return id && m_s.favorites && m_s.favorites->keys().contains(collectionItemKey(streamType(), *id));
}

bool ContentDetailScreen::isWatchLater() const {
    const auto id = contentIdOf(m_item);
    return id && m_s.watchLater && m_s.watchLater->keys().contains(collectionItemKey(streamType(), *id));
}

std::optional<TimeLeft> ContentDetailScreen::timeLeft() const {
    // A live channel shows no time left, even if the continue-watching list holds an entry for it.
    if (m_contentType == QLatin1String("live")) return std::nullopt;
    const auto entry = progressEntry();
    return entry ? timeLeftOf(*entry) : std::nullopt;
}

QVariantList ContentDetailScreen::seasons() const {
    QVariantList out;
    if (m_contentType != QLatin1String("series")) return out;
    // The numbers come in the map's own order and from currentSeries(), so the list can change
    // when loaded details replace the route's series.
    if (const auto series = currentSeries())
        for (const auto &[season, episodes] : series->seasonEpisodes) out << int(season);
    return out;
}

QVariantMap ContentDetailScreen::episodeGrid(double width) const {
    const EpisodeGridSize g = episodeGridSize(width);
    return {{QStringLiteral("columns"), g.columns}, {QStringLiteral("tileWidth"), g.tileWidth}, {QStringLiteral("tileHeight"), g.tileHeight}};
}

QAbstractItemModel *ContentDetailScreen::episodes() const { return m_episodes; }
QAbstractItemModel *ContentDetailScreen::schedule() const { return m_schedule; }
QAbstractItemModel *ContentDetailScreen::compactSchedule() const { return m_compactSchedule; }

// Rebuilds the three models from scratch instead of patching them. Each is set on every path, with
// an empty list where nothing applies, so no rows from an earlier state stay behind.
void ContentDetailScreen::refreshRows() {
    const auto &s = m_details->state();
    QList<DetailEpisodesModel::Row> rows;
    if (m_contentType == QLatin1String("series")) {
        if (const auto series = currentSeries()) {
            // A selected season that the current series does not hold leaves the episode list
            // empty.
            const auto season = series->seasonEpisodes.find(s.selectedSeason);
            if (season != series->seasonEpisodes.end()) {
                // Stands in when there is no continue-watching controller, so that the reference
                // below has an object to bind to.
                const ContinueWatchingState none;
                const ContinueWatchingState &progress = m_s.continueWatching ? m_s.continueWatching->state() : none;
                // Rows are numbered by their position in the season, not by the episode's own
                // number: a season that holds only episodes 3 and 4 shows "1. " and "2. ".
                int n = 0;
                for (const Episode &e : season->second) {
                    const auto watched = episodeProgress(progress, e.id);
                    // An episode without its own thumbnail shows the series cover. A progress of
                    // -1 marks an episode with no stored progress, which keeps it apart from one
                    // that stands at 0.
                    rows.append({QString::number(++n) + QStringLiteral(". ") + e.title.toString(),
                                 e.thumbnailUrl.isEmpty() ? series->cover.toString() : e.thumbnailUrl.toString(), e.id.toString(),
                                 watched.value_or(-1)});
                }
            }
        }
    }
    m_episodes->setRows(std::move(rows));
    // The guide's "now" is read again on every rebuild of the schedule.
    const DateTime now = m_s.clock->now();
    if (s.schedule) {
        m_schedule->setGuide(s.schedule->programs, now);
        // The compact schedule lists only what is still to come in the next 24 hours.
        QList<EpgProgram> upcoming;
        // Both bounds are strict. At 20:00 a programme that began at 19:30 is left out, one at
        // 20:30 is listed, and one starting at exactly 20:00 the next day is not. Programmes
        // without a start time are skipped; the full schedule above still receives them.
        const DateTime until = now.addMicros(24 * 3600 * DateTime::kMicrosPerSecond);
        for (const EpgProgram &p : s.schedule->programs)
            if (p.startTime && p.startTime->isAfter(now) && p.startTime->isBefore(until)) upcoming.append(p);
        m_compactSchedule->setGuide(upcoming, now);
    } else {
        m_schedule->setGuide({}, now);
        m_compactSchedule->setGuide({}, now);
    }
    // Emitted after the models are filled, so a binding that reacts to it finds rows and getters
    // in step.
    emit viewChanged();
}

// ---- playback -----------------------------------------------------------------------------------

QVariantMap ContentDetailScreen::itemOfEpisode(const Episode &e, const Series &series) const {
    QVariantMap m{{QStringLiteral("id"), e.id.toString()},
                  {QStringLiteral("title"), e.title.toString()},
                  {QStringLiteral("image"), e.thumbnailUrl.isEmpty() ? series.cover.toString() : e.thumbnailUrl.toString()},
                  {QStringLiteral("containerExtension"), e.containerExtension.toString()},
                  {QStringLiteral("season"), int(e.seasonNumber)},
                  {QStringLiteral("episode"), int(e.episodeNumber)}};
    // An unknown duration leaves the key out, so the player's side sees a missing value and not a
    // length of 0.
    if (e.durationSecs) m.insert(QStringLiteral("durationSecs"), int(*e.durationSecs));
    return m;
}

// The play list holds the ordered episodes of the whole series, not just the chosen season; only
// the start index depends on what was asked for.
std::optional<PlayerPageParams> ContentDetailScreen::seriesParams(const std::optional<QString> &startEpisodeId) const {
    const auto series = currentSeries();
    if (!series) return std::nullopt;
    const QList<Episode> episodes = orderedEpisodes(*series);
    if (episodes.isEmpty()) return std::nullopt;
    PlayerPageParams p;
    p.contentType = StreamType::series;
    for (const Episode &e : episodes) p.items << itemOfEpisode(e, *series);
    if (startEpisodeId) {
        // An id that is not in the list starts at the first episode. With the ids "a", "b" and
        // "c", asking for "c" gives 2 and asking for "x" gives 0.
        p.startIndex = 0;
        for (qsizetype i = 0; i < episodes.size(); ++i)
            if (episodes[i].id == *startEpisodeId) {
                p.startIndex = int(i);
                break;
            }
    } else {
        // Without a named episode, the stored progress and the selected season decide where to
        // start.
        p.startIndex = seriesStartIndex(episodes, progressEntry(), m_details->state().selectedSeason);
    }
    p.title = series->name;
    // Taken from the route item, because progressEntry() looks the stored progress up by that same
    // id.
    p.seriesId = contentIdOf(m_item);
    if (const auto year = releaseYearOf(series->releaseDate)) p.year = QString::number(*year);
    if (!series->cast.isEmpty()) p.cast = series->cast.toString();
    return p;
}

std::optional<PlayerPageParams> ContentDetailScreen::playerParamsForPrimary() const {
    if (!m_params) return std::nullopt;
    if (m_contentType == QLatin1String("movie")) {
        const auto *movie = std::get_if<Movie>(&m_item);
        if (!movie) return std::nullopt;
        // Loaded details supply only the external id and the page's year. The stream id, title,
        // image and container extension below come from the route item, so what is played does not
        // depend on whether the load has finished.
        const Movie &source = m_details->state().movieDetails ? *m_details->state().movieDetails : *movie;
        PlayerPageParams p;
        p.contentType = StreamType::movie;
        QVariantMap item{{QStringLiteral("id"), movie->streamId.toString()},
                         {QStringLiteral("title"), movie->name.toString()},
                         {QStringLiteral("image"), movie->cover.toString()},
                         {QStringLiteral("containerExtension"), textOf(movie->containerExtension)}};
        if (const auto year = releaseYearOf(movie->releaseDate)) item.insert(QStringLiteral("year"), *year);
        p.items << item;
        const QString category = categoryNameOf(movie->categoryId, catalog(), false);
        if (!category.isEmpty()) p.categoryName = category;
        // An id below 1 is treated as none.
        if (source.tmdbId && *source.tmdbId >= 1) p.externalMovieId = int(*source.tmdbId);
        if (const auto year = releaseYearOf(source.releaseDate)) p.year = QString::number(*year);
        return p;
    }
    if (m_contentType == QLatin1String("live")) {
        const auto *shown = std::get_if<LiveStream>(&m_item);
        if (!shown) return std::nullopt;
        // On a TV the player zaps through the shown channel's category; the desktop player has no
        // channel list, so it gets the shown channel alone.
        const QList<LiveStream> channels = m_s.isTvFlavor() ? channelsOfCategory(*shown, catalog()) : QList<LiveStream>{*shown};
        PlayerPageParams p;
        p.contentType = StreamType::live;
        for (const LiveStream &c : channels) {
            const QString display = textOf(c.displayName);
            QString subtitle;
            if (c.currentProgramme.has_value() && c.currentProgramme->title.has_value()) subtitle = textOf(c.currentProgramme->title);
            // An empty display name falls back to the plain name before the title is cleaned.
            p.items << QVariantMap{{QStringLiteral("id"), textOf(c.streamId)},
                                   {QStringLiteral("title"), cleanTitle(display.isEmpty() ? c.name.toString() : display)},
                                   {QStringLiteral("subtitle"), subtitle},
                                   {QStringLiteral("image"), textOf(c.iconUrl)},
                                   {QStringLiteral("channelKey"), textOf(c.channelId)}};
        }
        // Points the player at the channel that was on the page: with the stream ids 101, 102 and
        // 103 and 103 shown, the index is 2. With duplicate ids the first one wins, and without a
        // match startIndex keeps its default.
        for (qsizetype i = 0; i < channels.size(); ++i)
            if (channels[i].streamId == shown->streamId) {
                p.startIndex = int(i);
                break;
            }
        const QString category = categoryNameOf(shown->categoryId, catalog(), true);
        if (!category.isEmpty()) p.categoryName = category;
        return p;
    }
    if (m_contentType == QLatin1String("series")) return seriesParams(std::nullopt);
    return std::nullopt;
}

std::optional<PlayerPageParams> ContentDetailScreen::playerParamsForEpisode(const QString &episodeId) const {
    // An episode id means something only for a series; for another type no player is opened.
    if (m_contentType != QLatin1String("series")) return std::nullopt;
    return seriesParams(episodeId);
}

void ContentDetailScreen::playFromDetail() {
    if (auto p = playerParamsForPrimary()) openContentPlayer(std::move(*p));
}

void ContentDetailScreen::playEpisode(const QString &episodeId) {
    if (auto p = playerParamsForEpisode(episodeId)) openContentPlayer(std::move(*p));
}

void ContentDetailScreen::openContentPlayer(PlayerPageParams params) {
    // The route is never pushed with an empty play list, which a category lookup could produce.
    if (params.items.isEmpty()) return;
    doOpenPlayer(std::move(params));
}

QCoro::Task<void> ContentDetailScreen::doOpenPlayer(PlayerPageParams params) {
    QPointer self(this);
    // The wait for the old player comes before the push, and during it the user may close the page
    // or move on. Hence the tests of self and isActive() before the router is used.
    if (m_s.releaseActivePlayer) {
        co_await m_s.releaseActivePlayer();
        if (!self) co_return;
    }
    // Only while the screen is still shown.
    if (!isActive()) co_return;
    router().pushNamed(routes::player, std::move(params));
}

// ---- collections, history, trailer --------------------------------------------------------------

void ContentDetailScreen::toggleFavoriteFromDetail() {
    const auto id = contentIdOf(m_item);
    if (!id || id->isEmpty() || !m_s.favorites) {
        logger().logError(QStringLiteral("Cannot toggle favorite without a stream id"), kTag);
        return;
    }
    // No flag is kept here: the controller's stateChanged leads to viewChanged, and isFavorite()
    // then reads the new keys.
    m_s.favorites->toggle(*id, streamType());
}

void ContentDetailScreen::toggleWatchLaterFromDetail() {
    const auto id = contentIdOf(m_item);
    if (!id || id->isEmpty() || !m_s.watchLater) {
        logger().logError(QStringLiteral("Cannot toggle watch later without a stream id"), kTag);
        return;
    }
    m_s.watchLater->toggle(*id, streamType());
}

void ContentDetailScreen::removeFromHistory() {
    const auto id = contentIdOf(m_item);
    if (!id || id->isEmpty() || !m_s.continueWatching) {
        logger().logError(QStringLiteral("Cannot clear the history without a stream id"), kTag);
        return;
    }
    // The id is passed by value because the removal runs on after this call has returned.
    doRemoveFromHistory(*id);
}

QCoro::Task<void> ContentDetailScreen::doRemoveFromHistory(QString id) {
    QPointer self(this);
    // The type and a shared pointer to the list are held as locals, so they stay valid across the
    // await and for the toast's action.
    const StreamType type = streamType();
    const std::shared_ptr<ContinueWatchingController> list = m_s.continueWatching;
    // What the removal takes, so that the toast's Undo can save it back.
    std::vector<ContinueWatchingEntry> taken;
    // The entries are copied before the removal, since afterwards the list's state no longer holds
    // them.
    for (const auto &e : continueWatchingEntries(list->state()))
        if (progressEntryMatches(e, id, type)) taken.push_back(e);
    const ProgressRemoval outcome = co_await list->removeProgress(id, type);
    // The removal itself is not undone if the page has closed meanwhile; only the offer to undo is
    // dropped. Nor is there an offer when nothing was removed.
    if (!self || outcome.removed == 0 || taken.empty() || !isActive() || !m_s.toasts) co_return;
    Toast toast = buildToast(keyText(QStringLiteral("detail_history_removed")), std::chrono::seconds(6));
    toast.actionLabel = keyText(QStringLiteral("button_undo"));
    // Captures the list and the entries by value and not the screen, as the toast stays up for six
    // seconds and can outlast the page.
    toast.action = [list, taken] {
        for (const auto &e : taken) list->saveProgress(e.streamId, e.streamType, e.duration, e.seriesId, e.totalDuration);
    };
    m_s.toasts->showToast(std::move(toast));
}

void ContentDetailScreen::openTrailer() {
    if (const auto link = trailerLink()) doOpenTrailer(*link);
}

QCoro::Task<void> ContentDetailScreen::doOpenTrailer(QString link) {
    QPointer self(this);
    auto opening = m_s.openLink(std::move(link));
    const bool opened = co_await opening;
    // A link that opened needs no word; the toast reports a failure only, and only on a page that
    // is still active.
    if (!self || opened || !isActive() || !m_s.toasts) co_return;
    m_s.toasts->showToast(buildToast(keyText(QStringLiteral("error_open_link_failed"))));
}

void ContentDetailScreen::closePage() { router().popIfPossible(); }

// The new season reaches the episode rows through the details controller's stateChanged and
// refreshRows().
void ContentDetailScreen::selectSeason(int season) { m_details->selectSeason(season); }

void ContentDetailScreen::setScrollOffset(double offset) { m_details->setScrollOffset(offset); }

// ---- play on TV ---------------------------------------------------------------------------------

std::optional<RemotePlayRequest> ContentDetailScreen::remotePlayRequestFor(const std::optional<IptvAccount> &account) const {
    if (!m_params || !account) return std::nullopt;
    RemotePlayRequest r;
    r.accountId = account->id;
    // The item's type and the route's content type must both say movie; the live branch below
    // makes the same double test.
    if (const auto *movie = std::get_if<Movie>(&m_item); movie && m_contentType == QLatin1String("movie")) {
        r.kind = RemotePlayContentType::movie;
        r.streamId = movie->streamId;
        r.containerExtension = textOf(movie->containerExtension);
        r.title = movie->name;
        return r;
    }
    if (const auto *channel = std::get_if<LiveStream>(&m_item); channel && m_contentType == QLatin1String("live")) {
        if (textOf(channel->streamId).isEmpty()) return std::nullopt;
        r.kind = RemotePlayContentType::live;
        r.streamId = textOf(channel->streamId);
        const QString display = textOf(channel->displayName);
        r.title = display.isEmpty() ? channel->name.toString() : display;
        // The channel key is sent only for an m3u account; for other source types the stream id
        // alone names the channel.
        if (account->credentials.sourceType == AccountSourceType::m3u && channel->channelId.has_value())
            r.channelKey = textOf(channel->channelId);
        return r;
    }
    if (m_contentType == QLatin1String("series")) {
        const auto series = currentSeries();
        if (!series) return std::nullopt;
        const QList<Episode> episodes = orderedEpisodes(*series);
        if (episodes.isEmpty()) return std::nullopt;
        // Uses the same start rule as the primary button, so the TV starts with the episode that
        // would play here. The index is taken only after the empty list has been ruled out.
        const Episode &e = episodes[seriesStartIndex(episodes, progressEntry(), m_details->state().selectedSeason)];
        r.kind = RemotePlayContentType::series;
        // For a series the stream is the episode's, and the series' own id travels separately in
        // seriesId.
        r.streamId = e.id;
        r.seriesId = contentIdOf(m_item);
        r.containerExtension = e.containerExtension;
        r.seasonNumber = int(e.seasonNumber);
        r.episodeNumber = int(e.episodeNumber);
        r.title = series->name;
        return r;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<RemotePlayRequest>> ContentDetailScreen::buildRemotePlayRequest() {
    QPointer self(this);
    if (!m_params) co_return std::nullopt;
    // Looks the account up anew, so the request follows the account active now. m_account is left
    // as the load stored it.
    auto account = co_await activeAccount();
    if (!self) co_return std::nullopt;
    co_return remotePlayRequestFor(account);
}

QVariant ContentDetailScreen::remotePlayRequest() const {
    const auto request = remotePlayRequestFor(m_account);
    // Until a load has stored an account, or when there is nothing to send, the result is an
    // invalid QVariant.
    if (!request) return {};
    // The request's JSON type is not Qt's, so it goes through text to become a QVariant that QML
    // can read.
    return QJsonDocument::fromJson(QByteArray::fromStdString(request->toJson().dump())).toVariant();
}

}  // namespace brevlin
