/*
 * Joins the account's favourites with a catalogue snapshot and publishes the matches as three list
 * models. rebuild() is the one place that fills the item lists and the card models; it runs when
 * the favourites state changes and when a catalogue is set. Item lists and card rows are built in
 * the same order, which lets open() use a card's index directly on the items. On start the route's
 * catalogue is taken over first, and then the favourites are asked to refresh.
 */
#include "app/collections/FavoritesPage.h"

#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"

#include <QHash>

namespace brevlin {

template <typename Item>
QList<Item> joinFavoritesWithCatalog(const std::vector<FavoriteEntry> &favorites, const QList<Item> &catalog,
                                     StreamType kind, const std::function<QString(const Item &)> &idOf) {
    // Maps an id to a position in `catalog`, so no item is copied before it is known to match. Ids
    // a, b, a give a=2 and b=1.
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        const QString id = idOf(catalog[i]);
        if (!id.isEmpty()) byId.insert(id, i);
    }
    // Points into `favorites`, which must stay unchanged until the function returns; sorting then
    // moves pointers instead of entries.
    std::vector<const FavoriteEntry *> ofKind;
    for (const auto &f : favorites)
        if (f.streamType == kind) ofKind.push_back(&f);
    // Stable, so favourites with an equal createdAt keep their incoming order. The comparison is
    // strict, as the sort requires: for equal times it is false both ways.
    std::stable_sort(ofKind.begin(), ofKind.end(),
                     [](const FavoriteEntry *a, const FavoriteEntry *b) { return a->createdAt.isAfter(b->createdAt); });
    QList<Item> out;
    // The output follows the favourites, not the catalogue. Favourites z, a, b with only a and b
    // in the catalogue give two items, and a favourite listed twice gives its item twice.
    for (const FavoriteEntry *f : ofKind)
        if (const auto it = byId.constFind(f->streamId); it != byId.cend()) out.push_back(catalog[*it]);
    return out;
}

// The template's body lives in this source file, so other files can link against just these
// instantiations; a new item type needs its own line here.
template QList<Movie> joinFavoritesWithCatalog(const std::vector<FavoriteEntry> &, const QList<Movie> &, StreamType,
                                               const std::function<QString(const Movie &)> &);
template QList<Series> joinFavoritesWithCatalog(const std::vector<FavoriteEntry> &, const QList<Series> &, StreamType,
                                                const std::function<QString(const Series &)> &);
template QList<LiveStream> joinFavoritesWithCatalog(const std::vector<FavoriteEntry> &, const QList<LiveStream> &,
                                                    StreamType, const std::function<QString(const LiveStream &)> &);

QVariant FavoritesSectionModel::data(const QModelIndex &index, int role) const {
    // An index kept from before a shorter list was set may point past the end; it gets an empty
    // value.
    if (!index.isValid() || index.row() >= m_cards.size()) return {};
    const Card &card = m_cards[index.row()];
    switch (role) {
    case TitleRole: return card.title;
    case ArtworkRole: return card.artworkUrl;
    default: return {};
    }
}

// QML delegates bind to these names, so renaming one breaks them without a compile error.
QHash<int, QByteArray> FavoritesSectionModel::roleNames() const {
    return {{TitleRole, "cardTitle"}, {ArtworkRole, "cardArtwork"}};
}

void FavoritesSectionModel::setCards(QList<Card> cards) {
    // Must be worked out before the move below, which replaces the old size. Going from 3 cards to
    // 3 others resets the model but leaves the count signal out.
    const bool countMoves = cards.size() != m_cards.size();
    beginResetModel();
    m_cards = std::move(cards);
    endResetModel();
    // Sent after the reset has ended, so a listener that reads the count gets the new one.
    if (countMoves) emit countChanged();
}

FavoritesScreenController::FavoritesScreenController(std::shared_ptr<FavoritesController> favorites,
                                                     std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router)
    : ScreenController(std::move(logger), std::move(router)), m_favorites(std::move(favorites)) {
    m_stateConnection = connect(m_favorites.get(), &CollectionListController::stateChanged, this, [this] { rebuild(); });
}

// QObject's own destructor would cut the connection only after this class's members are gone; a
// state change in between would run rebuild() on destroyed lists.
FavoritesScreenController::~FavoritesScreenController() { disconnect(m_stateConnection); }

void FavoritesScreenController::setCatalog(CatalogSnapshot catalog) {
    m_catalog = std::move(catalog);
    rebuild();
}

void FavoritesScreenController::onStart() {
    ScreenController::onStart();
    // The pointer form of any_cast gives null for another argument type instead of throwing; the
    // catalogue then stays as it was.
    if (const auto *params = std::any_cast<FavoritesPageParams>(&this->params())) setCatalog(params->catalog);
    // The opener already asked for a fresh list; the gate makes this a no-op then, and loads
    // when the page was reached another way.
    m_favorites->refreshIfStale();
}

void FavoritesScreenController::rebuild() {
    const auto *loaded = std::get_if<FavoritesLoaded>(&m_favorites->state());
    // Gives `items` something to refer to in the states without a list, so the loaded entries need
    // no copy. The sections are then emptied.
    static const std::vector<FavoriteEntry> none;
    const auto &items = loaded ? loaded->items : none;
    m_movieItems = joinFavoritesWithCatalog<Movie>(items, m_catalog.movies, StreamType::movie,
                                                   [](const Movie &m) { return QString(m.streamId); });
    m_seriesItems = joinFavoritesWithCatalog<Series>(items, m_catalog.series, StreamType::series,
                                                     [](const Series &s) { return QString(s.seriesId); });
    m_liveItems = joinFavoritesWithCatalog<LiveStream>(items, m_catalog.liveStreams, StreamType::live,
                                                       [](const LiveStream &l) { return l.streamId.value_or(Text()).toString(); });
    QList<FavoritesSectionModel::Card> cards;
    for (const auto &m : m_movieItems) cards.push_back({m.name, m.cover});
    // Hands the rows over and leaves `cards` empty, so the movies do not turn up again among the
    // series.
    m_movies.setCards(std::exchange(cards, {}));
    for (const auto &s : m_seriesItems) cards.push_back({s.name, s.cover});
    m_series.setCards(std::exchange(cards, {}));
    for (const auto &l : m_liveItems) cards.push_back({l.name, l.iconUrl.value_or(Text()).toString()});
    m_live.setCards(std::exchange(cards, {}));
    // Stays false while the favourites are not loaded, so the page does not report emptiness
    // during loading or after a failure.
    m_empty = loaded && m_movieItems.isEmpty() && m_seriesItems.isEmpty() && m_liveItems.isEmpty();
    emit sectionsChanged();
}

// With two movies, "movie" with index -1 or 2 falls through to the final return, as does an
// unknown kind: nothing is opened.
void FavoritesScreenController::open(const QString &kind, int index) {
    ContentDetailParams params;
    const StreamType type = streamTypeByName(kind);
    if (kind == QLatin1String("movie") && index >= 0 && index < m_movieItems.size())
        params.item = QVariant::fromValue(m_movieItems[index]);
    else if (kind == QLatin1String("series") && index >= 0 && index < m_seriesItems.size())
        params.item = QVariant::fromValue(m_seriesItems[index]);
    else if (kind == QLatin1String("live") && index >= 0 && index < m_liveItems.size())
        params.item = QVariant::fromValue(m_liveItems[index]);
    else
        return;
    params.type = type;
    // The detail page gets its own constant copy of the snapshot, so a later setCatalog() here
    // does not change what it shows.
    params.items = {QVariant::fromValue(std::make_shared<const CatalogSnapshot>(m_catalog))};
    router().pushNamed(routes::contentDetail, params);
}

void FavoritesScreenController::close() { router().popIfPossible(); }

}  // namespace brevlin
