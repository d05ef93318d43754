/*
 * Turns a catalogue list into the positions a browse page displays. A change at home runs through
 * readHome and sortAsked, which keep the wanted list and order in the m_asked fields until
 * showSorted makes them the shown ones. A change in the collections refreshes a cached id set or
 * entry list and filters m_sorted again without sorting. Both paths end in emitState, which
 * replaces the state and signals it. The positions in m_sorted fit only m_list, so either may be
 * replaced alone only by one for the same list.
 */
#include "app/browse/BrowseController.h"

#include "app/browse/FoldTitle.h"
#include "app/core/Background.h"
#include "app/browse/Spotlight.h"
#include "app/core/Async.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace brevlin {

namespace {

// Borrows the string's UTF-16 code units, so the string must outlive the view; comparisons go by
// code unit, not by locale.
std::u16string_view units(const QString &s) { return {reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())}; }

// Compares no items: equal identity and count mean that positions sorted for one list also fit the
// other.
bool isSameList(const KindList &a, const KindList &b) { return a.identity == b.identity && a.count == b.count; }

// An entry counts as finished from 95 % on: with a total of 6000, 5700 is finished and 5600 is
// not. Without a positive total it is never finished.
bool isFinished(const ContinueWatchingEntry &e) {
    return e.totalDuration && *e.totalDuration > 0 && double(e.duration) >= 0.95 * double(*e.totalDuration);
}

}  // namespace

std::vector<int> sortItems(const KindList &list, ContentSortOrder order) {
    std::vector<int> out(size_t(list.count));
    for (int i = 0; i < list.count; ++i) out[size_t(i)] = i;
    switch (order) {
    case ContentSortOrder::panel:
        return out;
    case ContentSortOrder::nameAscending:
    case ContentSortOrder::nameDescending: {
        if (!list.nameOf) return out;
        std::vector<QString> keys(size_t(list.count));
        for (int i = 0; i < list.count; ++i) keys[size_t(i)] = foldTitle(list.nameOf(i));
        const bool descending = order == ContentSortOrder::nameDescending;
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            const auto ka = units(keys[size_t(a)]), kb = units(keys[size_t(b)]);
            // Descending swaps the operands instead of reversing the result, so equal names keep
            // catalogue order in both directions.
            return descending ? kb < ka : ka < kb;
        });
        return out;
    }
    case ContentSortOrder::rating:
    case ContentSortOrder::recentlyAdded: {
        const bool byRating = order == ContentSortOrder::rating;
        if (byRating ? !list.ratingOf : !list.addedAtOf) return out;
        // Present values first, larger first; absent ones keep catalogue order at the end.
        std::vector<std::optional<double>> values(size_t(list.count));
        for (int i = 0; i < list.count; ++i) {
            if (byRating) values[size_t(i)] = list.ratingOf(i);
            else if (auto t = list.addedAtOf(i)) values[size_t(i)] = double(*t);
        }
        std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
            const auto &va = values[size_t(a)], &vb = values[size_t(b)];
            // Equal values compare false both ways, which leaves ties to the stable sort. Ratings
            // 7, none, 9, 7 give the positions 2, 0, 3, 1.
            if (va && vb) return *va > *vb;
            return va.has_value() && !vb.has_value();
        });
        return out;
    }
    }
    return out;
}

std::optional<double> progressFraction(const BrowseState &state, const QString &key) {
    const auto it = state.progressByKey.constFind(key);
    if (it == state.progressByKey.constEnd()) return std::nullopt;
    const auto &e = *it;
    if (isFinished(e)) return std::nullopt;
    // isFinished is false for a zero total, so the division needs its own guard. An entry at 1500
    // of 6000 gives 0.25, and the clamp turns a negative ratio into 0.
    if (!e.totalDuration || *e.totalDuration == 0) return std::nullopt;
    return std::clamp(double(e.duration) / double(*e.totalDuration), 0.0, 1.0);
}

QList<MediaCategory> visibleCategories(const BrowseState &state, const QList<MediaCategory> &categories) {
    if (state.hiddenCategoryIds.isEmpty()) return categories;
    QList<MediaCategory> out;
    for (const auto &c : categories)
        if (!state.hiddenCategoryIds.contains(c.id.toString())) out.push_back(c);
    return out;
}

QString sortLabelKey(ContentSortOrder order) {
    switch (order) {
    case ContentSortOrder::panel: return QStringLiteral("sort_panel_order");
    case ContentSortOrder::nameAscending: return QStringLiteral("sort_name_asc");
    case ContentSortOrder::nameDescending: return QStringLiteral("sort_name_desc");
    case ContentSortOrder::rating: return QStringLiteral("sort_rating");
    case ContentSortOrder::recentlyAdded: return QStringLiteral("sort_recently_added");
    }
    // Reached only by a value that none of the cases names.
    return {};
}

BrowseController::BrowseController(BrowseKind kind, HomeContentController *home, CollectionsFeed *collections,
                                   QObject *parent)
    : QObject(parent), m_kind(std::move(kind)), m_home(home), m_collections(collections) {
    // Checked before the first use of front(), which isDefaultSort also calls without a check.
    if (m_kind.allowedSorts.empty()) throw std::invalid_argument("BrowseController needs at least one sort order");
    m_state.sortOrder = m_askedOrder = m_kind.allowedSorts.front();
    // The collection inputs are read before readHome, because a small list is sorted and filtered
    // within that call and needs them.
    readFavorites();
    readWatchLater();
    readProgress();
    readHidden();
    readHome();
    if (m_home) m_connections << connect(m_home, &HomeContentController::stateChanged, this, &BrowseController::readHome);
    if (m_collections) {
        m_connections << connect(m_collections, &CollectionsFeed::favoritesChanged, this, [this] {
            readFavorites();
            recompute();
        });
        m_connections << connect(m_collections, &CollectionsFeed::watchLaterChanged, this, [this] {
            readWatchLater();
            recompute();
        });
        m_connections << connect(m_collections, &CollectionsFeed::continueWatchingChanged, this, [this] {
            // An unchanged set of entries emits nothing. Otherwise the copied state keeps its
            // items pointer, so a progress update does not filter the whole list again unless the
            // continue-watching filter is on.
            if (!readProgress()) return;
            BrowseState next = m_state;
            next.continueWatchingItems.clear();
            next.progressByKey.clear();
            computeContinueWatching(next.continueWatchingItems, next.progressByKey);
            if (next.filter == ContentFilterType::continueWatching)
                next.items = std::make_shared<const std::vector<int>>(next.continueWatchingItems);
            emitState(std::move(next));
        });
        m_connections << connect(m_collections, &CollectionsFeed::visibilityChanged, this, [this] {
            // When the open category has just been hidden, the page falls back to all items;
            // setFilter computes the new state itself, so only the other branch calls recompute.
            readHidden();
            if (m_state.filter == ContentFilterType::category && m_state.categoryId && m_hiddenIds.contains(*m_state.categoryId))
                setFilter(ContentFilterType::all);
            else
                recompute();
        });
    }
    // readHome computes no state for an empty list or while a worker sorts, so the first state is
    // built here from the collection inputs.
    recompute();
}

BrowseController::~BrowseController() { close(); }

void BrowseController::close() {
    // The destructor calls close again after an explicit one, so a second call does nothing. The
    // last state stays readable, and emitState drops later ones.
    if (m_closed) return;
    m_closed = true;
    ++m_sortGeneration;  // a sort under way is not shown
    for (const auto &c : m_connections) disconnect(c);
    m_connections.clear();
}

QList<MediaCategory> BrowseController::categories() const {
    return m_snapshot && m_kind.categoriesOf ? m_kind.categoriesOf(*m_snapshot) : QList<MediaCategory>{};
}

void BrowseController::readHome() {
    // The loaded catalogue takes precedence over the first screen. With neither, the snapshot
    // stays null and an empty list replaces the one on show.
    const HomeLoaded *loaded = m_home ? loadedOf(m_home->state()) : nullptr;
    std::shared_ptr<const CatalogSnapshot> snapshot = loaded ? loaded->snapshot : nullptr;
    const HomeFirstScreen *first = !loaded && m_home ? m_home->firstScreen() : nullptr;
    // Only the movies come with the first screen; the other kinds wait for the whole catalogue.
    const bool fromFirstScreen = first && m_kind.streamType == StreamType::movie;
    if (fromFirstScreen) snapshot = first->snapshot;
    // Told once the list is asked for, so the page never shows the first screen's grid empty.
    const bool firstScreenChanged = fromFirstScreen != m_firstScreen;
    m_firstScreen = fromFirstScreen;
    auto tell = qScopeGuard([this, firstScreenChanged] {
        if (firstScreenChanged) emit listingChanged();
    });
    KindList next = snapshot && m_kind.itemsOf ? m_kind.itemsOf(*snapshot) : KindList{};
    // Compared with the list last asked for, not the one on show, so a reload of a list that is
    // still being sorted does not start the sort again.
    const bool sameList = isSameList(next, m_askedList);
    m_askedList = std::move(next);
    m_askedSnapshot = std::move(snapshot);
    if (!sameList) {
        sortAsked();
        return;
    }
    // The same list: keep the sorted positions (or the sort under way); the accessors follow the
    // new snapshot.
    if (!m_sorting) {
        // During a sort m_list may still be a different list, and the new accessors would not fit
        // the positions in m_sorted. showSorted takes the refreshed m_asked fields when the sort
        // lands.
        m_list = m_askedList;
        m_snapshot = m_askedSnapshot;
    }
}

void BrowseController::sortAsked() {
    // Raised before any return, so each request outdates a running worker, even one answered
    // without a sort. If a worker runs as generation 5 and the user goes back to the shown order,
    // the generation becomes 6 and the worker's result is dropped.
    const quint64 g = ++m_sortGeneration;
    if (isSameList(m_askedList, m_list) && m_askedOrder == m_state.sortOrder) {
        // Back to what is on show: a sort under way is dropped.
        m_list = m_askedList;
        m_snapshot = m_askedSnapshot;
        setSorting(false);
        return;
    }
    // A list of 4999 items is sorted here and shown before the call returns; one of 5000 goes to
    // the worker.
    if (m_askedList.count < kWorkerThreshold) {
        showSorted(sortItems(m_askedList, m_askedOrder));
        return;
    }
    // Set before the check below, which reads the m_listing that setSorting derives.
    setSorting(true);
    // The returned task may be dropped: a QCoro task starts at once and runs on after its Task
    // object is gone.
    sortInWorker(g);
    // The snapshot comparison skips this step when only the order changes while the page is still
    // waiting for its list.
    if (m_listing && m_snapshot != m_askedSnapshot) {
        // Nothing is on show: the page, still hidden, takes the catalogue's categories now, and
        // the list's tiles in a turn of their own when the sort lands.
        m_snapshot = m_askedSnapshot;
        recompute();
    }
}

QCoro::Task<void> BrowseController::sortInWorker(quint64 g) {
    QPointer self(this);
    // The lambda holds its own copies, so the m_asked fields can change on the UI thread while the
    // worker reads.
    auto sort = [list = m_askedList, order = m_askedOrder] { return sortItems(list, order); };
    auto sorting = runInBackground(std::move(sort));
    std::vector<int> sorted = co_await sorting;
    // self is tested first because the generation is a member and must not be read once the
    // controller is destroyed.
    if (!self || g != m_sortGeneration) co_return;  // gone or superseded
    showSorted(std::move(sorted));
}

void BrowseController::showSorted(std::vector<int> sorted) {
    // m_askedList may have been refreshed since the sort began, but only by a list of the same
    // identity and count; a different one raises the generation. The positions therefore still
    // fit.
    m_list = m_askedList;
    m_snapshot = m_askedSnapshot;
    m_state.sortOrder = m_askedOrder;
    m_sorted = std::make_shared<const std::vector<int>>(std::move(sorted));
    // The items are emitted before the sorting flag falls, so the loading placeholder gives way to
    // a filled grid and not to an empty one.
    recompute();
    setSorting(false);
    // Home is told only after the state with the sorted list has been emitted.
    if (m_firstScreen && m_home) m_home->firstScreenShown();
}

void BrowseController::readFavorites() {
    const FavoritesState favourites = m_collections ? m_collections->favorites() : FavoritesState{};
    // The set answers membership, while the ordered ids decide the sequence of the favourites
    // filter. Until favourites are loaded the ordered ids are empty, and that filter shows
    // nothing.
    m_favoriteIds.clear();
    for (const QString &id : keysWithPrefix(favourites, m_kind.streamType)) m_favoriteIds.insert(id);
    const auto *loaded = std::get_if<FavoritesLoaded>(&favourites);
    m_orderedFavoriteIds = loaded ? loaded->orderedIdsOf(m_kind.streamType) : QStringList{};
}

void BrowseController::readWatchLater() {
    m_watchLaterIds.clear();
    const auto keys = m_collections ? m_collections->watchLaterKeys() : std::nullopt;
    if (!keys) return;
    // A key is the stream type's name, a colon and the id. Keys of other kinds fail the prefix
    // test, and mid() cuts the prefix off to leave the id.
    const QString p = prefix();
    for (const QString &k : *keys)
        if (k.startsWith(p)) m_watchLaterIds.insert(k.mid(p.size()));
}

bool BrowseController::readProgress() {
    std::vector<ContinueWatchingEntry> next;
    if (const auto all = m_collections ? m_collections->continueWatching() : std::nullopt)
        for (const auto &e : *all)
            if (e.streamType == m_kind.streamType) next.push_back(e);
    // Compares the entries of this kind only, so a change in another kind's progress reports false
    // and the signal handler stops there.
    if (next == m_progress) return false;
    m_progress = std::move(next);
    return true;
}

void BrowseController::readHidden() {
    m_hiddenIds.clear();
    const auto keys = m_collections ? m_collections->hiddenCategoryKeys() : std::nullopt;
    if (!keys) return;
    const QString p = prefix();
    for (const QString &k : *keys)
        if (k.startsWith(p)) m_hiddenIds.insert(k.mid(p.size()));
}

void BrowseController::computeContinueWatching(std::vector<int> &items, QHash<QString, ContinueWatchingEntry> &progress) {
    // The map of every item's key waits for a first entry to look up: on a cold start home's
    // first screen would wait on 100,000 keys that nothing asks for yet.
    if (m_progress.empty()) return;
    // showSorted makes a new vector for each sort, so comparing pointers tells whether the map is
    // current. m_byKeyOf shares ownership of the vector, which keeps its address from being reused
    // by a later one.
    if (m_byKeyOf != m_sorted) {
        m_byKey.clear();
        m_byKey.reserve(qsizetype(m_sorted->size()));
        if (m_list.keyOf)
            for (int i : *m_sorted) m_byKey.insert(m_list.keyOf(i), i);
        m_byKeyOf = m_sorted;
    }
    QSet<QString> seen;
    for (const auto &e : m_progress) {
        // Episodes share their series' key, so a series appears once, with the entry that comes
        // first in the feed.
        const QString key = e.seriesId.value_or(e.streamId);
        if (seen.contains(key)) continue;
        // Marked before the checks below: when the first entry of a series is finished and
        // dropped, a later entry of that series does not take its place.
        seen.insert(key);
        const auto it = m_byKey.constFind(key);
        if (it == m_byKey.constEnd()) continue;
        // A finished entry stays only if the kind supplies includeFinished and it accepts the
        // item; progressFraction still gives no fraction for it.
        if (isFinished(e) && !(m_list.includeFinished && m_list.includeFinished(*it, e))) continue;
        items.push_back(*it);
        progress.insert(key, e);
    }
}

Positions BrowseController::filterItems(ContentFilterType filter, const std::optional<QString> &categoryId) const {
    auto out = std::make_shared<std::vector<int>>();
    switch (filter) {
    case ContentFilterType::continueWatching:
        return nullptr;  // the caller takes the continue-watching items
    case ContentFilterType::all:
        // With nothing to hide, the state shares the sorted vector instead of copying it. This is
        // the only filter that leaves out items of hidden categories.
        if (m_hiddenIds.isEmpty() || !m_list.anyCategoryIn) return m_sorted;
        for (int i : *m_sorted)
            if (!m_list.anyCategoryIn(i, m_hiddenIds)) out->push_back(i);
        break;
    case ContentFilterType::favorites: {
        // Favourites follow their own stored order, not the chosen sort. The map holds only
        // favourite keys, and ids that the list lacks are skipped.
        QHash<QString, int> byKey;
        for (int i : *m_sorted) {
            const QString k = m_list.keyOf(i);
            if (!k.isEmpty() && m_favoriteIds.contains(k)) byKey.insert(k, i);
        }
        for (const QString &id : m_orderedFavoriteIds)
            if (const auto it = byKey.constFind(id); it != byKey.constEnd()) out->push_back(*it);
        break;
    }
    case ContentFilterType::watchLater:
        if (m_watchLaterIds.isEmpty()) break;
        // Walking m_sorted instead of the id set keeps the chosen sort order in the result.
        for (int i : *m_sorted)
            if (m_watchLaterIds.contains(m_list.keyOf(i))) out->push_back(i);
        break;
    case ContentFilterType::category:
        if (!categoryId) break;
        for (int i : *m_sorted)
            if (m_list.inCategory(i, *categoryId)) out->push_back(i);
        break;
    }
    return out;
}

void BrowseController::recompute() {
    // Starts from a copy, so filter, category and sort order survive; the hidden ids, items and
    // progress are derived again.
    BrowseState next = m_state;
    next.hiddenCategoryIds = m_hiddenIds;
    next.continueWatchingItems.clear();
    next.progressByKey.clear();
    computeContinueWatching(next.continueWatchingItems, next.progressByKey);
    next.items = filterItems(next.filter, next.categoryId);
    // Null stands for the continue-watching filter, whose items were computed just above.
    if (!next.items) next.items = std::make_shared<const std::vector<int>>(next.continueWatchingItems);
    emitState(std::move(next));
}

void BrowseController::setFilter(ContentFilterType filter, std::optional<QString> categoryId) {
    // Starts from a default state so that the old category does not linger. Any field added to
    // BrowseState has to be filled here too, or a filter change resets it.
    BrowseState next;
    next.filter = filter;
    next.categoryId = std::move(categoryId);
    next.sortOrder = m_state.sortOrder;
    next.hiddenCategoryIds = m_hiddenIds;
    computeContinueWatching(next.continueWatchingItems, next.progressByKey);
    next.items = filterItems(next.filter, next.categoryId);
    if (!next.items) next.items = std::make_shared<const std::vector<int>>(next.continueWatchingItems);
    emitState(std::move(next));
}

void BrowseController::selectContinueWatching() {
    // The filter is applied first, so the page switches at once to the entries already held; a
    // later change arrives through the feed's signal.
    setFilter(ContentFilterType::continueWatching);
    if (m_collections) m_collections->refreshContinueWatchingIfStale();
}

void BrowseController::selectFavorites() {
    setFilter(ContentFilterType::favorites);
    if (m_collections) m_collections->refreshFavoritesIfStale();
}

void BrowseController::selectWatchLater() {
    setFilter(ContentFilterType::watchLater);
    if (m_collections) m_collections->refreshWatchLaterIfStale();
}

void BrowseController::setSorting(bool sorting) {
    m_sorting = sorting;
    // Sorting counts as listing only while the shown list is empty. A re-sort of a visible list
    // keeps the grid and sends no signal.
    const bool listing = m_sorting && m_list.count == 0;
    if (listing == m_listing) return;
    m_listing = listing;
    emit listingChanged();
}

void BrowseController::setSort(ContentSortOrder order) {
    const auto &allowed = m_kind.allowedSorts;
    // setSortIndex casts any integer, so this lookup also rejects values outside the enum. The
    // comparison uses the asked order, so choosing the shown order during a sort still gets
    // through and cancels it.
    if (std::find(allowed.begin(), allowed.end(), order) == allowed.end() || order == m_askedOrder) return;
    // Sorted first, then one state: the new label never shows over the old order.
    m_askedOrder = order;
    sortAsked();
}

QVariantList BrowseController::allowedSortEntries() const {
    QVariantList out;
    for (ContentSortOrder o : m_kind.allowedSorts)
        out.push_back(QVariantMap{{QStringLiteral("order"), int(o)}, {QStringLiteral("labelKey"), sortLabelKey(o)}});
    return out;
}

std::vector<FeaturedEntry> BrowseController::spotlightEntries() const {
    // Channels have no spotlight, and a title in continue watching empties it for the other kinds.
    if (!m_snapshot || !m_state.continueWatchingItems.empty() || m_kind.streamType == StreamType::live) return {};
    const int64_t day = spotlightDay(QDateTime::currentMSecsSinceEpoch());
    return m_kind.streamType == StreamType::movie
               ? featuredFor(m_snapshot->movies, m_snapshot->movieCategories, m_state.hiddenCategoryIds, day)
               : featuredFor(m_snapshot->series, m_snapshot->seriesCategories, m_state.hiddenCategoryIds, day);
}

namespace {
QVariantList spotlightMaps(const std::vector<FeaturedEntry> &entries) {
    QVariantList out;
    for (const FeaturedEntry &e : entries)
        out.push_back(QVariantMap{{QStringLiteral("item"), e.item},
                                  {QStringLiteral("kind"), e.kind},
                                  {QStringLiteral("kindLabelKey"), e.kindLabelKey},
                                  {QStringLiteral("title"), e.title},
                                  {QStringLiteral("imageUrl"), e.imageUrl},
                                  {QStringLiteral("backdropUrl"), e.backdropUrl.isEmpty() ? e.imageUrl : e.backdropUrl},
                                  {QStringLiteral("description"), e.description},
                                  {QStringLiteral("meta"), e.metaLine()}});
    return out;
}
}  // namespace

QVariantList BrowseController::spotlight() const {
    // The cache is mutable so that this const getter can fill it on the first read. Until then
    // emitState skips the spotlight work.
    if (!m_spotlightRead) {
        m_spotlightRead = true;
        m_spotlightEntries = spotlightEntries();
        m_spotlight = spotlightMaps(m_spotlightEntries);
    }
    return m_spotlight;
}

void BrowseController::emitState(BrowseState next) {
    if (m_closed) return;
    // Replaced before the signal, because the property getters and spotlightEntries read m_state.
    m_state = std::move(next);
    emit stateChanged();
    if (!m_spotlightRead) return;
    auto entries = spotlightEntries();
    // Comparing entries, not maps, keeps the signal quiet when a new state leaves the same titles.
    if (entries == m_spotlightEntries) return;
    m_spotlightEntries = std::move(entries);
    m_spotlight = spotlightMaps(m_spotlightEntries);
    emit spotlightChanged();
}

}  // namespace brevlin
