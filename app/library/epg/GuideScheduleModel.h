#pragma once
// A live channel's schedule as ProgrammeCard rows: the relevant programmes of a guide at a given
// time (pruneOldNowNext), each with its time range, whether it is on and its progress (-1 for
// none). UI thread only.

#include "app/records/EpgRecords.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class GuideScheduleModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the detail screen's controller")

public:
    enum Roles { TitleRole = Qt::UserRole + 1, DescriptionRole, TimeRangeRole, OnNowRole, ProgressRole };

    using QAbstractListModel::QAbstractListModel;

    void setGuide(const QList<EpgProgram> &programmes, const DateTime &now);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString title, description, timeRange;
        bool onNow = false;
        double progress = -1;
    };
    QList<Row> m_rows;
};

}  // namespace brevlin
