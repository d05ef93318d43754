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
    if (m_continueWatching) {
        if (*m_rows == state.continueWatchingItems) {
            if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1), {ProgressRole});
            return;
        }
        beginResetModel();
        m_rows = std::make_shared<const std::vector<int>>(state.continueWatchingItems);
        endResetModel();
        emit listChanged();
        return;
    }
    Positions next = state.items;
    const QByteArray q = foldedQuery(m_query);
    if (!q.isEmpty()) {
        if (m_titlesOf != list.identity || m_titlesCount != list.count) {
            m_titles = FoldedTitles(list.count, list.nameOf);
            m_titlesOf = list.identity;
            m_titlesCount = list.count;
        }
        next = std::make_shared<const std::vector<int>>(groupByMatch(*state.items, m_titles.classify(q)));
    }
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
    emit listChanged();
}

int BrowseGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows->size()); }

QVariant BrowseGridModel::itemAt(int row) const {
    if (!m_controller || row < 0 || row >= rowCount()) return {};
    return m_controller->list().itemOf((*m_rows)[size_t(row)]);
}

QVariant BrowseGridModel::data(const QModelIndex &index, int role) const {
    if (!m_controller || !index.isValid() || index.row() >= rowCount()) return {};
    const KindList &list = m_controller->list();
    const int pos = (*m_rows)[size_t(index.row())];
    switch (role) {
    case TitleRole:
        ++m_dataCalls;
        return m_continueWatching ? list.plainNameOf(pos) : list.nameOf(pos);
    case ImageRole: return list.imageOf(pos);
    case KeyRole: return list.keyOf(pos);
    case ProgressRole: {
        const auto fraction = progressFraction(m_controller->state(), list.keyOf(pos));
        return fraction ? *fraction : -1.0;
    }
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
