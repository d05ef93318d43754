/*
 * Keeps a flat list of fixed entries and visible categories in step with the browse controller. A
 * state change runs rebuild(), which makes a candidate list and compares it with the one on show,
 * then either resets the model or refreshes the selection alone. An entry's name ties the steps
 * together: rebuild() writes it, isSelected() compares it with the filter, and activate() turns it
 * back into a controller call, so a new kind of entry has to be added in all three. The selection
 * itself is not stored here but read from the controller's state.
 */
#include "app/browse/BrowseEntriesModel.h"

namespace brevlin {

BrowseEntriesModel::BrowseEntriesModel(BrowseController *controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller) {
    connect(controller, &BrowseController::stateChanged, this, &BrowseEntriesModel::rebuild);
    rebuild();
}

// Must equal the number of entries rebuild() puts before "all", since IsRailRole and
// categoryCount() build on it. A poster page with 9 rows has 3 rail entries, "all" and 9 - 3 - 1 =
// 5 categories.
int BrowseEntriesModel::railCount() const { return m_controller && m_controller->posterKind() ? 3 : 2; }

void BrowseEntriesModel::rebuild() {
    if (!m_controller) return;
    std::vector<Entry> next{{QStringLiteral("desktop_rail_continue_watching"), true, QStringLiteral("play_circle_outline"),
                             QStringLiteral("continueWatching")},
                            {QStringLiteral("desktop_rail_favorites"), true, QStringLiteral("favorite_border"),
                             QStringLiteral("favorites")}};
    if (m_controller->posterKind())
        next.push_back({QStringLiteral("desktop_rail_watch_later"), true, QStringLiteral("schedule"), QStringLiteral("watchLater")});
    next.push_back({QStringLiteral("home_category_all"), true, {}, QStringLiteral("all")});
    for (const MediaCategory &c : visibleCategories(m_controller->state(), m_controller->categories()))
        next.push_back({c.name.toString(), false, {}, QStringLiteral("category:") + c.id.toString()});
    // The comparison covers label, key flag, icon and name, so a renamed category counts as a
    // change and resets the model.
    if (next == m_entries) {
        // Same entries: only the selection may have moved.
        if (!m_entries.empty()) emit dataChanged(index(0), index(int(m_entries.size()) - 1), {SelectedRole});
        return;
    }
    beginResetModel();
    m_entries = std::move(next);
    endResetModel();
    emit entriesChanged();
}

bool BrowseEntriesModel::isSelected(const Entry &e) const {
    const BrowseState &s = m_controller->state();
    switch (s.filter) {
    case ContentFilterType::continueWatching: return e.name == QLatin1String("continueWatching");
    case ContentFilterType::favorites: return e.name == QLatin1String("favorites");
    case ContentFilterType::watchLater: return e.name == QLatin1String("watchLater");
    case ContentFilterType::all: return e.name == QLatin1String("all");
    // Without a categoryId no category row is selected. The prefix keeps a category whose id is
    // "all" apart from the fixed entry of that name.
    case ContentFilterType::category: return s.categoryId && e.name == QStringLiteral("category:") + *s.categoryId;
    }
    return false;
}

void BrowseEntriesModel::activate(int row) {
    if (!m_controller || row < 0 || row >= rowCount()) return;
    // Copied, not referenced: if the controller call below changes the state, rebuild() replaces
    // m_entries while the name is still needed.
    const QString name = m_entries[size_t(row)].name;
    // Names that match no fixed entry are categories: "category:12" loses its 9-character prefix
    // and selects id "12".
    if (name == QLatin1String("continueWatching")) m_controller->selectContinueWatching();
    else if (name == QLatin1String("favorites")) m_controller->selectFavorites();
    else if (name == QLatin1String("watchLater")) m_controller->selectWatchLater();
    else if (name == QLatin1String("all")) m_controller->selectAll();
    else m_controller->selectCategory(name.mid(QStringLiteral("category:").size()));
}

// A valid parent is a row of this flat list and has no children, hence 0.
int BrowseEntriesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant BrowseEntriesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (role) {
    case LabelRole: return e.label;
    case TranslatedRole: return e.isKey;
    case IconRole: return e.icon;
    case SelectedRole: return isSelected(e);
    case IsRailRole: return index.row() < railCount();
    case EntryNameRole: return e.name;
    default: return {};
    }
}

QHash<int, QByteArray> BrowseEntriesModel::roleNames() const {
    return {{LabelRole, "label"}, {TranslatedRole, "translated"}, {IconRole, "icon"},
            {SelectedRole, "selected"}, {IsRailRole, "isRail"}, {EntryNameRole, "entryName"}};
}

}  // namespace brevlin
