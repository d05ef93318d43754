#pragma once
// The listed tiles of one browse page, for QML's lazy grid: the controller's items narrowed by
// the desktop search query (grouped by match class), one row per tile, each row's title,
// artwork and progress read from the catalogue record when the view asks for it. Nothing is
// copied into QML.
//
// A new state edits the rows in place: the rows that left are removed, the new ones inserted and
// the rest told that their data may have changed, so the view keeps its position and focus while
// favourites, progress or visibility change. Only a new order of the remaining rows (another
// sort) resets the model.
//
// The folded titles of the kind's list are built once per list, on the first query; the model
// holds the list they were built from, so no later list can take its place unnoticed.
//
// Threads: UI thread.

#include "app/browse/BrowseController.h"
#include "app/browse/SearchMatching.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class BrowseGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(int count READ rowCountValue NOTIFY listChanged)
    Q_PROPERTY(QString query READ query NOTIFY listChanged)
public:
    enum Roles { TitleRole = Qt::UserRole + 1, ImageRole, ProgressRole, KeyRole, GuideIdRole, NowTitleRole, PlainNameRole };
    Q_ENUM(Roles)

    // `continueWatching`: the rows are the continue-watching titles (no search narrowing), titled
    // by the record's own name.
    explicit BrowseGridModel(BrowseController *controller, QObject *parent = nullptr, bool continueWatching = false);

    void setQuery(const QString &query);
    QString query() const { return m_query; }
    // Catalogue positions of the rows, in row order.
    const std::vector<int> &positions() const { return m_rows; }
    // The record of a row, for the detail route.
    Q_INVOKABLE QVariant itemAt(int row) const;
    // Rows built since the model was made (delegates ask data() per row they create).
    int dataCalls() const { return m_dataCalls; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int rowCountValue() const { return rowCount(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void listChanged();

private:
    void rebuild();
    // Moves the rows to `next` with removes and inserts; false when the rows that stay changed
    // their order (the caller resets then).
    bool editTo(const std::vector<int> &next, bool sameList);

    QPointer<BrowseController> m_controller;
    bool m_continueWatching = false;
    QString m_query;
    QString m_shownQuery;  // the query of the rows on show
    std::vector<int> m_rows;
    KindList m_rowsOf;  // the list the rows index (held, so its records outlive the rows)
    FoldedTitles m_titles;
    KindList m_titlesOf;
    mutable int m_dataCalls = 0;
};

}  // namespace brevlin
