/*
 * Turns the controller's catalogue positions into grid rows and moves the view from the old rows
 * to the new ones. A state change or a new query runs rebuild(), which works out the wanted
 * positions and hands them to editTo(); if that declines, the model resets. A row is just an index
 * into a KindList, so m_rows means something only together with the list in m_rowsOf, and the two
 * must change together.
 */
#include "app/browse/BrowseGridModel.h"

namespace brevlin {

BrowseGridModel::BrowseGridModel(BrowseController *controller, QObject *parent, bool continueWatching)
    : QAbstractListModel(parent), m_controller(controller), m_continueWatching(continueWatching) {
    connect(controller, &BrowseController::stateChanged, this, &BrowseGridModel::rebuild);
    rebuild();
}

void BrowseGridModel::setQuery(const QString &query) {
    if (query == m_query) return;
    m_query = query;
    rebuild();
}

void BrowseGridModel::rebuild() {
    if (!m_controller) return;
    const BrowseState &state = m_controller->state();
    const KindList &list = m_controller->list();
    std::vector<int> next;
    if (m_continueWatching) {
        next = state.continueWatchingItems;
    } else {
        // The test is on the folded query, so text that folds to nothing lists all items instead
        // of searching.
        const QByteArray q = foldedQuery(m_query);
        if (q.isEmpty()) {
            next = *state.items;
        } else {
            // The nameOf test covers the first use: an empty list has a null identity and count 0,
            // just like a default m_titlesOf, and would otherwise pass as already folded.
            if (m_titlesOf.identity != list.identity || m_titlesOf.count != list.count || !m_titlesOf.nameOf) {
                m_titles = FoldedTitles(list.count, list.nameOf);
                m_titlesOf = list;
            }
            next = groupByMatch(*state.items, m_titles.classify(q));
        }
    }
    const bool sameList = m_rowsOf.identity == list.identity && m_rowsOf.count == list.count;
    const int before = rowCount();
    // A declined edit may already have rewritten m_rows to new positions or -1; the reset replaces
    // them all. Comparing the rows afterwards sends an edit that missed its target the same way.
    if (!editTo(next, sameList) || m_rows != next) {
        beginResetModel();
        m_rows = std::move(next);
        m_rowsOf = list;
        m_shownQuery = m_query;
        endResetModel();
        emit listChanged();
        return;
    }
    // Progress, titles and artwork are read per row: the rows that stayed may show other values.
    if (rowCount() > 0) {
        // An empty role list tells the view that any role may have changed. Within the same list
        // the records are unchanged, so progress is enough.
        emit dataChanged(index(0), index(rowCount() - 1),
                         sameList ? QList<int>{ProgressRole} : QList<int>{});
    }
    // The query property also notifies through listChanged, so a new query is announced even when
    // the row count stays the same.
    if (rowCount() != before || m_query != m_shownQuery) {
        m_shownQuery = m_query;
        emit listChanged();
    }
}

bool BrowseGridModel::editTo(const std::vector<int> &next, bool sameList) {
    if (!m_controller) return false;
    if (!sameList) {
        // Rows of the old list become rows of the new one by key, without a signal: they show the
        // same title. Those the new list lacks point nowhere until they are removed below.
        const KindList &list = m_controller->list();
        // Without key accessors on both sides, as before the first list is stored, old rows cannot
        // be matched and the caller resets.
        if (!m_rowsOf.keyOf || !list.keyOf) return false;
        QHash<QString, int> keys;
        keys.reserve(qsizetype(next.size()));
        for (const int pos : next) keys.insert(list.keyOf(pos), pos);
        // Reads keys through the old list, so it must run before m_rowsOf is replaced. A title at
        // old position 3 and new position 5 has its row changed from 3 to 5; a title not in next
        // becomes -1.
        for (int &pos : m_rows) pos = keys.value(m_rowsOf.keyOf(pos), -1);
        m_rowsOf = list;
    }
    if (next == m_rows) return true;
    // This is a reference to m_rows itself, so all that depends on the old rows is worked out
    // before the first removal.
    const std::vector<int> &a = m_rows;
    const std::vector<int> &b = next;
    // Trims the equal start and end. Rows 1 2 3 4 going to 1 3 5 4 give head 1 and tail 1, leaving
    // 2 3 against 3 5. Row 1 is then removed and 5 inserted at row 2.
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const size_t aEnd = a.size() - tail, bEnd = b.size() - tail;

    // The rows of the middle that stay must keep their order; the others leave or arrive.
    QHash<int, int> inB, inA;
    // Counts rather than a set, so a position listed twice is kept only as often as both sides
    // hold it.
    for (size_t i = head; i < bEnd; ++i) ++inB[b[i]];
    for (size_t i = head; i < aEnd; ++i) ++inA[a[i]];
    std::vector<bool> keepA(aEnd - head), keepB(bEnd - head);
    std::vector<int> keptA, keptB;
    for (size_t i = head; i < aEnd; ++i) {
        auto it = inB.find(a[i]);
        if (a[i] >= 0 && it != inB.end() && it.value() > 0) {
            --it.value();
            keepA[i - head] = true;
            keptA.push_back(a[i]);
        }
    }
    for (size_t i = head; i < bEnd; ++i) {
        auto it = inA.find(b[i]);
        if (it != inA.end() && it.value() > 0) {
            --it.value();
            keepB[i - head] = true;
            keptB.push_back(b[i]);
        }
    }
    // Rows 1 2 going to 2 1 keep both values in a different order, which removes and inserts of
    // the other rows cannot produce.
    if (keptA != keptB) return false;
    // Each run is one signal pair; past a few hundred runs one reset is cheaper for the view.
    auto runs = [](const std::vector<bool> &keep) {
        // Neighbouring rows that go or arrive count as one run: keep flags no, no, yes, no make 2.
        int n = 0;
        for (size_t i = 0; i < keep.size(); ++i)
            if (!keep[i] && (i == 0 || keep[i - 1])) ++n;
        return n;
    };
    if (runs(keepA) + runs(keepB) > 256) return false;

    // Removals from the back, so the earlier indices stay valid.
    for (size_t i = keepA.size(); i > 0;) {
        if (keepA[i - 1]) {
            --i;
            continue;
        }
        // Walks back to the start of the run, so that first to i - 1 leaves in a single removal.
        size_t first = i - 1;
        while (first > 0 && !keepA[first - 1]) --first;
        const int from = int(head + first), to = int(head + i - 1);
        beginRemoveRows({}, from, to);
        m_rows.erase(m_rows.begin() + from, m_rows.begin() + to + 1);
        endRemoveRows();
        i = first;
    }
    // The stayers now sit from head on in their new order; the arrivals go in front to back.
    for (size_t i = 0; i < keepB.size();) {
        if (keepB[i]) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < keepB.size() && !keepB[last + 1]) ++last;
        // Everything before this run is already final, so the same index serves for the place in
        // m_rows and the source in next.
        const int from = int(head + i), to = int(head + last);
        beginInsertRows({}, from, to);
        m_rows.insert(m_rows.begin() + from, next.begin() + from, next.begin() + to + 1);
        endInsertRows();
        i = last + 1;
    }
    return true;
}

int BrowseGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant BrowseGridModel::itemAt(int row) const {
    if (!m_controller || row < 0 || row >= rowCount()) return {};
    const int pos = m_rows[size_t(row)];
    if (pos < 0 || pos >= m_controller->list().count) return {};
    return m_controller->list().itemOf(pos);
}

QVariant BrowseGridModel::data(const QModelIndex &index, int role) const {
    if (!m_controller || !index.isValid() || index.row() >= rowCount()) return {};
    const KindList &list = m_controller->list();
    const int pos = m_rows[size_t(index.row())];
    // While editTo() removes rows, the view may ask for one already marked -1; it gets an empty
    // value.
    if (pos < 0 || pos >= list.count) return {};
    switch (role) {
    case TitleRole:
        // Counts title reads, which stand for rows built.
        ++m_dataCalls;
        return m_continueWatching ? list.plainNameOf(pos) : list.nameOf(pos);
    case ImageRole: return list.imageOf(pos);
    case KeyRole: return list.keyOf(pos);
    case ProgressRole: {
        const auto fraction = progressFraction(m_controller->state(), list.keyOf(pos));
        // -1 means there is no progress to show, which keeps it distinct from a fraction of 0.
        return fraction ? *fraction : -1.0;
    }
    // Poster lists leave this accessor and the next one empty, and calling an empty std::function
    // throws.
    case GuideIdRole: return list.guideIdOf ? list.guideIdOf(pos) : QString();
    case NowTitleRole: return list.nowTitleOf ? list.nowTitleOf(pos) : QString();
    case PlainNameRole: return list.plainNameOf(pos);
    default: return {};
    }
}

QHash<int, QByteArray> BrowseGridModel::roleNames() const {
    return {{TitleRole, "title"}, {ImageRole, "imageUrl"}, {ProgressRole, "progress"}, {KeyRole, "itemKey"},
            {GuideIdRole, "epgChannelId"}, {NowTitleRole, "nowTitle"}, {PlainNameRole, "plainName"}};
}

}  // namespace brevlin
