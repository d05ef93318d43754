#pragma once
// The rail and category entries of one browse page (side panel or chip row): continue watching,
// favourites and, for posters, watch later; then "home_category_all" and one entry per visible
// category in catalogue order. `activate` calls the controller's selection for the entry.
//
// Threads: UI thread.

#include "app/browse/BrowseController.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class BrowseEntriesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(int railCount READ railCount CONSTANT)
    // The visible categories listed after "home_category_all".
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY entriesChanged)
public:
    enum Roles { LabelRole = Qt::UserRole + 1, TranslatedRole, IconRole, SelectedRole, IsRailRole, EntryNameRole };
    Q_ENUM(Roles)

    explicit BrowseEntriesModel(BrowseController *controller, QObject *parent = nullptr);

    Q_INVOKABLE void activate(int row);
    int railCount() const;
    int categoryCount() const { return std::max(0, rowCount() - railCount() - 1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void entriesChanged();

private:
    struct Entry {
        QString label;  // a key for the fixed entries, the category's name otherwise
        bool isKey = true;
        QString icon;
        QString name;   // "continueWatching", "favorites", "watchLater", "all" or "category:<id>"
        bool operator==(const Entry &) const = default;
    };
    void rebuild();
    bool isSelected(const Entry &e) const;

    QPointer<BrowseController> m_controller;
    std::vector<Entry> m_entries;
};

}  // namespace brevlin
