/*
 * Serves a flat list of episode rows to a view: setRows swaps the list as a whole inside a model
 * reset, and the view reads it back through the roles.
 */
#include "app/browse/DetailEpisodesModel.h"

namespace brevlin {

void DetailEpisodesModel::setRows(QList<Row> rows) {
    if (rows == m_rows) return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A row has no children, so a valid parent gets 0.
int DetailEpisodesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant DetailEpisodesModel::data(const QModelIndex &index, int role) const {
    // Guards at(), which must not be called with a row past the end.
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case LabelRole: return r.label;
    case ImageRole: return r.image;
    case ProgressRole: return r.progress;
    case EpisodeIdRole: return r.episodeId;
    default: return {};
    }
}

QHash<int, QByteArray> DetailEpisodesModel::roleNames() const {
    return {{LabelRole, "label"}, {ImageRole, "image"}, {ProgressRole, "progress"}, {EpisodeIdRole, "episodeId"}};
}

}  // namespace brevlin
