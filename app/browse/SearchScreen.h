#pragma once
// SearchScreen: the controller of the "search" route. It searches the catalogue the home screen
// handed over (never the sources): the query settles 200 ms after the last keystroke, the index
// is built at the first non-empty search from that catalogue and the category visibility of that
// moment, and a "search" event goes out 1.2 s after the last change that leaves at least two
// characters, once per distinct lower-cased query for the screen's life.
//
// The query box's text lives in QML; the screen hands it a new text (fieldTextChanged) when it
// sets one itself (a picked recent term, the clear button).
//
// Threads: UI thread; the timers run on the injected Clock.

#include "app/browse/BrowseEnums.h"
#include "app/browse/CollectionsFeed.h"
#include "app/browse/RecentSearchesController.h"
#include "app/browse/SearchIndex.h"
#include "app/core/Clock.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/frame/router/RouteParams.h"
#include "app/frame/router/ScreenController.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// The result cards of one section: a catalogue list's items at the given positions, the first
// `limit` of them (all when negative).
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Roles { TitleRole = Qt::UserRole + 1, ImageRole };

    SearchResultsModel(StreamType kind, QObject *parent = nullptr) : QAbstractListModel(parent), m_kind(kind) {}

    void setResults(std::shared_ptr<const CatalogSnapshot> snapshot, std::vector<int> positions, int limit);
    // The catalogue item of a card.
    QVariant itemAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    StreamType m_kind;
    std::shared_ptr<const CatalogSnapshot> m_snapshot;
    std::vector<int> m_positions;
    int m_limit = -1;
};

struct SearchScreenServices {
    // The hidden categories when the index is built; none hides nothing.
    std::shared_ptr<CollectionsFeed> collections;
    RecentSearchCalls recentSearches;
    std::shared_ptr<AnalyticsService> analytics;  // none: no events
    std::shared_ptr<Clock> clock = systemClock();
};

// The section kinds in screen order: the one of the home section first (0 movies, 1 series,
// any other channels), then the others as movies, series, channels.
std::vector<SearchScope> searchSectionOrder(int sectionIndex);

class SearchScreen : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(int scope READ scopeIndex NOTIFY scopeChanged)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList counts READ counts NOTIFY resultsChanged)
    // The sections shown for the scope, in screen order: scope indexes (1 movies ... 3 channels).
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(QStringList recentTerms READ recentTerms NOTIFY recentTermsChanged)
    Q_PROPERTY(brevlin::SearchResultsModel *movieResults READ movieResults CONSTANT)
    Q_PROPERTY(brevlin::SearchResultsModel *seriesResults READ seriesResults CONSTANT)
    Q_PROPERTY(brevlin::SearchResultsModel *channelResults READ channelResults CONSTANT)
public:
    static constexpr std::chrono::milliseconds kDebounce{200};
    static constexpr std::chrono::milliseconds kEventDelay{1200};
    // With scope all a section shows this many cards; from this many on it offers "show all".
    static constexpr int kAllScopeCards = 9;
    static constexpr int kShowAllFrom = 10;

    SearchScreen(SearchScreenServices services, std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router);
    ~SearchScreen() override;

    void onStart() override;
    void onClose() override;
    void onDispose() override;

    QString query() const { return m_query; }
    QString fieldText() const { return m_fieldText; }
    SearchScope scope() const { return m_scope; }
    int scopeIndex() const { return int(m_scope); }
    const SearchResults &results() const { return m_results; }
    bool hasResults() const;
    // Total, movies, series, channels.
    QVariantList counts() const;
    QVariantList sections() const;
    QStringList recentTerms() const { return m_recent.terms(); }
    SearchResultsModel *movieResults() const { return m_models[0]; }
    SearchResultsModel *seriesResults() const { return m_models[1]; }
    SearchResultsModel *channelResults() const { return m_models[2]; }
    std::vector<SearchScope> shownSections() const;

    Q_INVOKABLE void onQueryChanged(const QString &text);
    Q_INVOKABLE void rememberCurrentSearch() { m_recent.remember(m_query); }
    // A card of a section (scope index 1..3) by its row.
    Q_INVOKABLE void openResult(int section, int row);
    Q_INVOKABLE void selectScope(int scope);
    Q_INVOKABLE void pickRecent(const QString &term);
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void clearRecentSearches() { m_recent.clear(); }
    Q_INVOKABLE void back();

signals:
    void queryChanged();
    void fieldTextChanged();
    void scopeChanged();
    void resultsChanged();
    void sectionsChanged();
    void recentTermsChanged();

private:
    const SearchPageParams *pageParams() const;
    std::shared_ptr<const CatalogSnapshot> snapshot() const;
    void setResults(SearchResults results);
    void applyLimits();
    void logSearch(const QString &lowered);

    SearchScreenServices m_s;
    RecentSearchesController m_recent;
    std::array<SearchResultsModel *, 3> m_models;
    std::optional<SearchIndex> m_index;
    std::unique_ptr<TimerHandle> m_debounce;
    std::unique_ptr<TimerHandle> m_eventTimer;
    QString m_query;
    QString m_fieldText;
    QString m_lastLoggedQuery;
    SearchResults m_results;
    SearchScope m_scope = SearchScope::all;
    bool m_closed = false;
};

}  // namespace brevlin
