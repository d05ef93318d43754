#pragma once
// BrowseController: one content kind's browse page (channels, movies or series): the kind's items
// of the loaded catalogue, filtered, sorted, without hidden categories, joined with favourites,
// watch later and continue watching. It loads nothing; it recomputes from its inputs (the home
// content controller and the collections feed) whenever one of them changes.
//
// Items are positions in the kind's list of the loaded snapshot; the grid model reads the records
// through the KindList. Sorting runs only when the catalogue list or the order changes (a
// reload with the same list object costs nothing); name keys are folded once per item per sort.
// A new list or order is shown in one state, after it is sorted: the list, its snapshot and the
// order stay those on show until then (while no list is on show, the snapshot's categories are
// taken at once). A large list is sorted on a worker, so the UI thread
// never waits on 100,000 keys; a sort asked for later supersedes one still running, whose
// result is then dropped.
//
// Threads: UI thread (the sort of a large list runs on Qt's thread pool).

#include "app/browse/BrowseKind.h"
#include "app/browse/CollectionsFeed.h"
#include "app/browse/HomeContentController.h"
#include "app/browse/Spotlight.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

using Positions = std::shared_ptr<const std::vector<int>>;

struct BrowseState {
    ContentFilterType filter = ContentFilterType::all;
    ContentSortOrder sortOrder = ContentSortOrder::panel;
    std::optional<QString> categoryId;
    QSet<QString> hiddenCategoryIds;
    Positions items = std::make_shared<const std::vector<int>>();
    std::vector<int> continueWatchingItems;
    QHash<QString, ContinueWatchingEntry> progressByKey;

    bool operator==(const BrowseState &o) const {
        return filter == o.filter && sortOrder == o.sortOrder && categoryId == o.categoryId &&
               hiddenCategoryIds == o.hiddenCategoryIds && *items == *o.items &&
               continueWatchingItems == o.continueWatchingItems && progressByKey == o.progressByKey;
    }
};

// The positions of `list` in `order`; ties keep catalogue order. `panel`, and an order whose
// accessor the kind lacks, give the catalogue order.
std::vector<int> sortItems(const KindList &list, ContentSortOrder order);

// Watched fraction in 0..1; none without an entry, without a total, or when finished (>= 0.95).
std::optional<double> progressFraction(const BrowseState &state, const QString &key);

// The categories without the hidden ones, in the given order.
QList<MediaCategory> visibleCategories(const BrowseState &state, const QList<MediaCategory> &categories);

QString sortLabelKey(ContentSortOrder order);

class BrowseController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(int filter READ filterIndex NOTIFY stateChanged)
    Q_PROPERTY(QString categoryId READ categoryIdText NOTIFY stateChanged)
    Q_PROPERTY(int sortOrder READ sortOrderIndex NOTIFY stateChanged)
    Q_PROPERTY(bool isDefaultSort READ isDefaultSort NOTIFY stateChanged)
    Q_PROPERTY(QString sortLabelKey READ currentSortLabelKey NOTIFY stateChanged)
    Q_PROPERTY(QVariantList allowedSorts READ allowedSortEntries CONSTANT)
    Q_PROPERTY(bool posterKind READ posterKind CONSTANT)
    Q_PROPERTY(QString streamType READ streamTypeName CONSTANT)
    Q_PROPERTY(QVariantList spotlight READ spotlight NOTIFY spotlightChanged)
    Q_PROPERTY(bool listing READ listing NOTIFY listingChanged)
    Q_PROPERTY(bool firstScreen READ firstScreen NOTIFY listingChanged)
public:
    // Lists from this size on are sorted on a worker; a smaller one costs less than the round trip.
    static constexpr int kWorkerThreshold = 5000;

    // REQUIRES: kind.allowedSorts is not empty (throws std::invalid_argument otherwise).
    BrowseController(BrowseKind kind, HomeContentController *home, CollectionsFeed *collections, QObject *parent = nullptr);
    ~BrowseController() override;

    const BrowseState &state() const { return m_state; }
    const BrowseKind &kind() const { return m_kind; }
    // The kind's list of the loaded snapshot (count 0 when none is loaded).
    const KindList &list() const { return m_list; }
    // The kind's categories of the loaded snapshot.
    QList<MediaCategory> categories() const;

    Q_INVOKABLE void selectAll() { setFilter(ContentFilterType::all); }
    Q_INVOKABLE void selectCategory(const QString &id) { setFilter(ContentFilterType::category, id); }
    Q_INVOKABLE void selectContinueWatching();
    Q_INVOKABLE void selectFavorites();
    Q_INVOKABLE void selectWatchLater();
    void setFilter(ContentFilterType filter, std::optional<QString> categoryId = std::nullopt);
    void setSort(ContentSortOrder order);
    Q_INVOKABLE void setSortIndex(int order) { setSort(ContentSortOrder(order)); }
    void close();

    int filterIndex() const { return int(m_state.filter); }
    QString categoryIdText() const { return m_state.categoryId.value_or(QString()); }
    int sortOrderIndex() const { return int(m_state.sortOrder); }
    bool isDefaultSort() const { return m_state.sortOrder == m_kind.allowedSorts.front(); }
    QString currentSortLabelKey() const { return sortLabelKey(m_state.sortOrder); }
    QVariantList allowedSortEntries() const;
    bool posterKind() const { return m_kind.streamType != StreamType::live; }
    QString streamTypeName() const { return toName(m_kind.streamType); }
    // The compact pages' featured titles of the day (movies and series), while the kind has no
    // continue-watching title; as maps for the carousel (at most five). Computed once it is
    // first read, and told as changed only when the entries change, so a state that keeps them
    // (progress, favourites, a filter) leaves the carousel on its page.
    QVariantList spotlight() const;
    // The loaded catalogue's list is sorted on a worker and no list is on show yet: the page
    // shows its loading placeholder, not an empty grid.
    bool listing() const { return m_listing; }
    // The kind's list is home's first screen's, before the whole catalogue is loaded: the page
    // shows it as it will show it then (the same list), while nothing that needs the whole
    // catalogue is offered.
    bool firstScreen() const { return m_firstScreen; }

signals:
    void stateChanged();
    void spotlightChanged();
    void listingChanged();

private:
    void readHome();
    // Shows the asked list in the asked order: at once when small, else once a worker sorted
    // it, unless something else was asked meanwhile.
    void sortAsked();
    QCoro::Task<void> sortInWorker(quint64 generation);
    void showSorted(std::vector<int> sorted);
    void setSorting(bool sorting);
    void readFavorites();
    void readWatchLater();
    bool readProgress();
    void readHidden();
    void computeContinueWatching(std::vector<int> &items, QHash<QString, ContinueWatchingEntry> &progress);
    Positions filterItems(ContentFilterType filter, const std::optional<QString> &categoryId) const;
    void recompute();
    void emitState(BrowseState next);
    std::vector<FeaturedEntry> spotlightEntries() const;
    QString prefix() const { return toName(m_kind.streamType) + QLatin1Char(':'); }

    BrowseKind m_kind;
    QPointer<HomeContentController> m_home;
    QPointer<CollectionsFeed> m_collections;
    std::shared_ptr<const CatalogSnapshot> m_snapshot;
    KindList m_list;
    // Home's latest list and the sort menu's latest order; shown once sorted.
    std::shared_ptr<const CatalogSnapshot> m_askedSnapshot;
    KindList m_askedList;
    ContentSortOrder m_askedOrder = ContentSortOrder::panel;
    quint64 m_sortGeneration = 0;
    bool m_sorting = false;
    bool m_listing = false;
    bool m_firstScreen = false;
    Positions m_sorted = std::make_shared<const std::vector<int>>();
    QSet<QString> m_favoriteIds;
    QStringList m_orderedFavoriteIds;
    QSet<QString> m_watchLaterIds;
    std::vector<ContinueWatchingEntry> m_progress;
    QSet<QString> m_hiddenIds;
    QHash<QString, int> m_byKey;
    // The spotlight as last told; read at least once before a state recomputes it.
    mutable bool m_spotlightRead = false;
    mutable std::vector<FeaturedEntry> m_spotlightEntries;
    mutable QVariantList m_spotlight;
    Positions m_byKeyOf;
    BrowseState m_state;
    QList<QMetaObject::Connection> m_connections;
    bool m_closed = false;
};

}  // namespace brevlin
