/*
 * Serves a vector of section numbers as a flat model: each read builds a HomeSection from the
 * row's number and takes the role's value from it, so no metadata is stored here.
 */
#include "app/frame/shell/HomeSectionList.h"

namespace brevlin {

HomeSectionList::HomeSectionList(QObject *parent) : QAbstractListModel(parent) {}

void HomeSectionList::setSections(std::vector<int> sections) {
    if (sections == m_sections) return;
    beginResetModel();
    // The rows may change only between the begin and end calls, or views would hold indexes into
    // the old list.
    m_sections = std::move(sections);
    endResetModel();
}

int HomeSectionList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_sections.size());
}

QVariant HomeSectionList::data(const QModelIndex &index, int role) const {
    // An index of another model or past the last row ends here, which keeps the vector access
    // below in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const HomeSection s(m_sections[size_t(index.row())]);
    switch (role) {
    case SectionRole: return s.section();
    case KeyRole: return s.key();
    case IconRole: return s.icon();
    case TabLabelKeyRole: return s.tabLabelKey();
    case NavLabelKeyRole: return s.navLabelKey();
    case HintKeyRole: return s.hintKey();
    case IsSettingsRole: return s.isSettings();
    }
    return {};
}

QHash<int, QByteArray> HomeSectionList::roleNames() const {
    return {{SectionRole, "section"},         {KeyRole, "key"},
            {IconRole, "icon"},               {TabLabelKeyRole, "tabLabelKey"},
            {NavLabelKeyRole, "navLabelKey"}, {HintKeyRole, "hintKey"},
            {IsSettingsRole, "isSettings"}};
}

}  // namespace brevlin
