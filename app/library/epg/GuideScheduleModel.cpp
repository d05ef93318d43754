/*
 * Turns a guide into a flat list of display rows for QML. setGuide works out each row's values
 * once, for the given time, and data only reads them back, so on-now and progress stand still
 * until setGuide is called again.
 */
#include "app/library/epg/GuideScheduleModel.h"

#include "app/library/epg/GuideTimes.h"

namespace brevlin {

void GuideScheduleModel::setGuide(const QList<EpgProgram> &programmes, const DateTime &now) {
    QList<Row> rows;
    for (const EpgProgram &p : pruneOldNowNext(programmes, now))
        rows.append(Row{p.title.value_or(QString()), p.description.value_or(QString()), programmeTimeRange(p),
                        isProgrammeOn(p, now), programmeProgress(p, now).value_or(-1)});
    // The rows are complete before the reset begins, so views see either the old list or the new
    // one.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int GuideScheduleModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant GuideScheduleModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case TitleRole: return r.title;
    case DescriptionRole: return r.description;
    case TimeRangeRole: return r.timeRange;
    case OnNowRole: return r.onNow;
    case ProgressRole: return r.progress;
    default: return {};
    }
}

QHash<int, QByteArray> GuideScheduleModel::roleNames() const {
    return {{TitleRole, "title"}, {DescriptionRole, "description"}, {TimeRangeRole, "timeRange"},
            {OnNowRole, "onNow"}, {ProgressRole, "progress"}};
}

}  // namespace brevlin
