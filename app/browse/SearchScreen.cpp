/*
 * Keeps the state of the search page and feeds three list models with catalogue positions. A text
 * change restarts the debounce timer, whose callback builds the index on first use, searches it
 * and passes the results on; a scope change only re-limits results already found. Recent terms go
 * through their own controller, and opening a result records the query before the router is
 * called. Closing drops both timers and makes later text changes have no effect.
 */
#include "app/browse/SearchScreen.h"

#include "app/browse/BrowseKind.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"

namespace brevlin {

namespace {

int countOf(const SearchResults &r, SearchScope s) {
    switch (s) {
    case SearchScope::movies: return int(r.movies.size());
    case SearchScope::series: return int(r.series.size());
    case SearchScope::channels: return int(r.channels.size());
    case SearchScope::all: break;
    }
    // Scope all leaves the switch and gets the sum of the three lists.
    return int(r.movies.size() + r.series.size() + r.channels.size());
}

}  // namespace

// Snapshot, positions and limit change inside one model reset, so a view cannot apply new
// positions to an old catalogue. countChanged follows the reset because the count property reads
// rowCount.
void SearchResultsModel::setResults(std::shared_ptr<const CatalogSnapshot> snapshot, std::vector<int> positions, int limit) {
    beginResetModel();
    m_snapshot = std::move(snapshot);
    m_positions = std::move(positions);
    m_limit = limit;
    endResetModel();
    emit countChanged();
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    const int n = int(m_positions.size());
    // With 14 positions, a limit of 9 gives 9 rows and a limit of -1 gives 14; with 4 positions a
    // limit of 9 gives 4.
    return m_limit < 0 ? n : std::min(n, m_limit);
}

QVariant SearchResultsModel::itemAt(int row) const {
    // The bound is rowCount, not the number of positions, so a card cut off by the limit gives an
    // invalid variant, which openResult takes as nothing to open.
    if (!m_snapshot || row < 0 || row >= rowCount()) return {};
    const int p = m_positions[size_t(row)];
    switch (m_kind) {
    case StreamType::movie: return QVariant::fromValue(m_snapshot->movies[p]);
    case StreamType::series: return QVariant::fromValue(m_snapshot->series[p]);
    case StreamType::live: return QVariant::fromValue(m_snapshot->liveStreams[p]);
    }
    return {};
}

// The row is first mapped to a catalogue position, then read from the list that belongs to the
// model's kind. Any role other than TitleRole is answered with the image.
QVariant SearchResultsModel::data(const QModelIndex &index, int role) const {
    if (!m_snapshot || !index.isValid() || index.row() >= rowCount()) return {};
    const int p = m_positions[size_t(index.row())];
    switch (m_kind) {
    case StreamType::movie: {
        const Movie &m = m_snapshot->movies[p];
        return role == TitleRole ? m.name.toString() : m.cover.toString();
    }
    case StreamType::series: {
        const Series &s = m_snapshot->series[p];
        return role == TitleRole ? s.name.toString() : s.cover.toString();
    }
    case StreamType::live: {
        // The card names the channel by its own name, not its display name.
        const LiveStream &c = m_snapshot->liveStreams[p];
        // A channel without an icon gives an empty string.
        return role == TitleRole ? c.name.toString() : c.iconUrl ? c.iconUrl->toString() : QString();
    }
    }
    return {};
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const { return {{TitleRole, "title"}, {ImageRole, "imageUrl"}}; }

std::vector<SearchScope> searchSectionOrder(int sectionIndex) {
    // Index 1 gives series, movies, channels; index 2 or any unknown value puts channels first.
    const SearchScope first = sectionIndex == 0 ? SearchScope::movies : sectionIndex == 1 ? SearchScope::series : SearchScope::channels;
    std::vector<SearchScope> order{first};
    for (SearchScope s : {SearchScope::movies, SearchScope::series, SearchScope::channels})
        if (s != first) order.push_back(s);
    return order;
}

// Members are initialised in declaration order and m_recent reads m_s, so m_s has to stay declared
// above it. The models are children of the screen, which deletes them; their order of movies,
// series, channels is relied on by applyLimits and openResult.
SearchScreen::SearchScreen(SearchScreenServices services, std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router)
    : ScreenController(std::move(logger), std::move(router)),
      m_s(std::move(services)),
      m_recent(m_s.recentSearches),
      m_models{new SearchResultsModel(StreamType::movie, this), new SearchResultsModel(StreamType::series, this),
               new SearchResultsModel(StreamType::live, this)} {
    connect(&m_recent, &RecentSearchesController::termsChanged, this, &SearchScreen::recentTermsChanged);
}

// A virtual call in a destructor runs this class's onClose; it does nothing if the screen was
// closed before.
SearchScreen::~SearchScreen() { onClose(); }

void SearchScreen::onStart() {
    ScreenController::onStart();
    // The task is not awaited; the terms arrive later through termsChanged, which the constructor
    // forwards.
    m_recent.load();
}

void SearchScreen::onClose() {
    // onDispose and the destructor both come through here, so the work is done once. The timer
    // callbacks capture this, which is why their handles are dropped.
    if (m_closed) return;
    m_closed = true;
    m_debounce.reset();
    m_eventTimer.reset();
    m_recent.close();
    setActive(false);
}

void SearchScreen::onDispose() {
    onClose();
    ScreenController::onDispose();
}

// The pointer form of any_cast gives null instead of throwing when the route holds other
// parameters, so callers test the result.
const SearchPageParams *SearchScreen::pageParams() const { return std::any_cast<SearchPageParams>(&params()); }

std::shared_ptr<const CatalogSnapshot> SearchScreen::snapshot() const {
    const auto *p = pageParams();
    if (!p) return nullptr;
    // A shared snapshot is used as it is, while one held by value is copied into a new shared
    // object. Anything else gives null.
    if (p->catalogue.canConvert<std::shared_ptr<const CatalogSnapshot>>())
        return p->catalogue.value<std::shared_ptr<const CatalogSnapshot>>();
    if (p->catalogue.canConvert<CatalogSnapshot>()) return std::make_shared<const CatalogSnapshot>(p->catalogue.value<CatalogSnapshot>());
    return nullptr;
}

bool SearchScreen::hasResults() const { return countOf(m_results, SearchScope::all) > 0; }

QVariantList SearchScreen::counts() const {
    QVariantList out;
    for (SearchScope s : {SearchScope::all, SearchScope::movies, SearchScope::series, SearchScope::channels})
        out.push_back(countOf(m_results, s));
    return out;
}

std::vector<SearchScope> SearchScreen::shownSections() const {
    const auto *p = pageParams();
    std::vector<SearchScope> out;
    // Without page parameters the order starts with movies. A section needs at least one result
    // and a scope that admits it, so a scope without matches leaves the list empty.
    for (SearchScope s : searchSectionOrder(p ? p->initialSection : 0))
        if (countOf(m_results, s) > 0 && (m_scope == SearchScope::all || m_scope == s)) out.push_back(s);
    return out;
}

QVariantList SearchScreen::sections() const {
    QVariantList out;
    for (SearchScope s : shownSections()) out.push_back(int(s));
    return out;
}

void SearchScreen::onQueryChanged(const QString &text) {
    if (m_closed) return;
    m_fieldText = text;
    const QString q = text.trimmed();
    // Only a change of the trimmed text is signalled, so a trailing space does not emit
    // queryChanged, though it still restarts the timers below.
    if (q != m_query) {
        m_query = q;
        emit queryChanged();
    }
    // An empty query clears the results at once instead of waiting for the debounce.
    if (q.isEmpty()) {
        m_debounce.reset();
        setResults({});
    } else {
        // The new handle replaces the previous one, so each keystroke starts the wait again. The
        // callback reads m_query when it fires and so searches the latest text.
        m_debounce = m_s.clock->schedule(kDebounce, false, [this] {
            if (!m_index) {
                auto snap = snapshot();
                // Without a catalogue an empty one is indexed, so searches run normally and find
                // nothing.
                if (!snap) snap = std::make_shared<const CatalogSnapshot>();
                // A missing feed and a missing answer both hide nothing, and since the index is
                // built once, that choice stays for later searches.
                const auto hidden = m_s.collections ? m_s.collections->hiddenCategoryKeys() : std::nullopt;
                m_index = buildSearchIndex(std::move(snap), hidden.value_or(QSet<QString>{}));
            }
            setResults(searchIndex(*m_index, m_query));
        });
    }
    const QString lowered = q.toLower();
    // The pending event is dropped before the test, so going back to one character, or to the text
    // logged last, cancels it without starting another.
    m_eventTimer.reset();
    if (lowered.size() >= 2 && lowered != m_lastLoggedQuery)
        m_eventTimer = m_s.clock->schedule(kEventDelay, false, [this, lowered] { logSearch(lowered); });
}

void SearchScreen::logSearch(const QString &lowered) {
    // The text is kept here for comparison even when there is no analytics service; the event
    // itself carries only the length.
    m_lastLoggedQuery = lowered;
    if (m_s.analytics) m_s.analytics->logEvent(QStringLiteral("search"), Json{{"query_length", lowered.size()}});
}

void SearchScreen::setResults(SearchResults results) {
    m_results = std::move(results);
    // The models are filled before the signals go out, so a handler finds rows, counts and
    // sections that agree.
    applyLimits();
    emit resultsChanged();
    emit sectionsChanged();
}

void SearchScreen::applyLimits() {
    // Before the first search there is no index; the models then get a null snapshot along with
    // empty positions.
    const auto snap = m_index ? m_index->snapshot : nullptr;
    const std::array<std::pair<SearchScope, const std::vector<int> *>, 3> lists{
        {{SearchScope::movies, &m_results.movies}, {SearchScope::series, &m_results.series}, {SearchScope::channels, &m_results.channels}}};
    for (size_t i = 0; i < lists.size(); ++i)
        m_models[i]->setResults(snap, *lists[i].second, m_scope == SearchScope::all ? kAllScopeCards : -1);
}

void SearchScreen::selectScope(int scope) {
    // The range is checked before the number is used as a scope, and picking the current scope
    // again resets no model.
    if (scope < int(SearchScope::all) || scope > int(SearchScope::channels) || SearchScope(scope) == m_scope) return;
    m_scope = SearchScope(scope);
    applyLimits();
    emit scopeChanged();
    emit sectionsChanged();
}

// The search still waits for the debounce, while the term is sent to the recent searches at once.
void SearchScreen::pickRecent(const QString &term) {
    m_fieldText = term;
    emit fieldTextChanged();
    onQueryChanged(term);
    m_recent.remember(term);
}

void SearchScreen::clearQuery() {
    m_fieldText.clear();
    emit fieldTextChanged();
    onQueryChanged(QString());
}

void SearchScreen::openResult(int section, int row) {
    if (section < int(SearchScope::movies) || section > int(SearchScope::channels)) return;
    // Scope indexes start at 1 for movies and models at 0, so channels, 3, uses m_models[2].
    const QVariant item = m_models[size_t(section - 1)]->itemAt(row);
    if (!item.isValid()) return;
    // Reached only with a valid item, so a bad row records nothing.
    rememberCurrentSearch();
    ContentDetailParams params;
    params.item = item;
    params.type = section == int(SearchScope::movies) ? StreamType::movie : section == int(SearchScope::series) ? StreamType::series : StreamType::live;
    if (m_index) params.items = {QVariant::fromValue(m_index->snapshot)};
    router().pushNamed(routes::contentDetail, params);
}

void SearchScreen::back() { router().popIfPossible(); }

}  // namespace brevlin
