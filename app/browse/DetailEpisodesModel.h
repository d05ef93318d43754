#pragma once
// The episodes of the selected season as the detail layouts draw them: the label ("3. Title"),
// the picture (the episode's thumbnail, else the series cover), the watched share (-1 for none)
// and the episode's id for the tap. UI thread only.

#include "app/records/ContentRecords.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class DetailEpisodesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the detail screen")
public:
    enum Roles { LabelRole = Qt::UserRole + 1, ImageRole, ProgressRole, EpisodeIdRole };

    struct Row {
        QString label, image, episodeId;
        double progress = -1;
        bool operator==(const Row &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // Resets the model only when the rows changed.
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

}  // namespace brevlin
