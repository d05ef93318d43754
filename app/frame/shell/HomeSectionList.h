#pragma once
// A list of home sections for QML repeaters and views: one row per section, its metadata by
// role. The rows are reset only when the list itself changes, so delegates (and their focus,
// hover and animations) live on while the selection moves.
//
// Threads: UI thread.

#include "app/frame/shell/HomeSection.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <vector>

namespace brevlin {

class HomeSectionList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by HomeShellModel")

public:
    enum Roles {
        SectionRole = Qt::UserRole + 1,
        KeyRole,
        IconRole,
        TabLabelKeyRole,
        NavLabelKeyRole,
        HintKeyRole,
        IsSettingsRole,
    };
    Q_ENUM(Roles)

    explicit HomeSectionList(QObject *parent = nullptr);

    void setSections(std::vector<int> sections);
    const std::vector<int> &sections() const { return m_sections; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<int> m_sections;
};

}  // namespace brevlin
