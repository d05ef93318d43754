/*
 * Turns the player's play list into what the side panels display. PlayerPanelModel keeps the raw
 * list, its parsed items, the playing index and the picked season; a change to one of these runs
 * rebuild, which recomputes the episode view through episodePanelView and emits viewChanged.
 * Titles, entries and watch progress are not cached but worked out when QML reads them, so for
 * these the signal alone is enough.
 */
#include "app/browse/PlayerPanels.h"

#include "app/collections/CollectionRegistrations.h"
#include "app/core/ServiceLocator.h"

#include <algorithm>

namespace brevlin {

QUrl playerPanelSource(StreamType contentType) {
    const QString name = contentType == StreamType::series ? QStringLiteral("EpisodePanel")
                         : contentType == StreamType::live ? QStringLiteral("ChannelListPanel")
                                                           : QStringLiteral("PlaylistPanel");
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Browse/qml/") + name + QStringLiteral(".qml"));
}

PanelItem PanelItem::fromVariant(const QVariant &value) {
    const QVariantMap m = value.toMap();
    PanelItem item;
    item.id = m.value(QStringLiteral("id")).toString();
    item.title = m.value(QStringLiteral("title")).toString();
    item.image = m.value(QStringLiteral("image")).toString();
    bool ok = false;
    const int season = m.value(QStringLiteral("season")).toInt(&ok);
    // The season stays unset unless the map holds a real number, as a typed null could otherwise
    // convert to season 0. A true 0 is kept.
    if (ok && m.value(QStringLiteral("season")).isValid() && !m.value(QStringLiteral("season")).isNull()) item.season = season;
    return item;
}

// With seasons 2, 1, 2, index 2 playing and no choice, the seasons become 1 and 2, season 2 is
// shown, and the tiles are "1. " for index 0 and "2. " for index 2, the latter highlighted.
EpisodePanelView episodePanelView(const std::vector<PanelItem> &items, int currentIndex, std::optional<int> seasonChoice) {
    EpisodePanelView view;
    for (const PanelItem &i : items)
        if (i.season) view.seasons.push_back(*i.season);
    std::sort(view.seasons.begin(), view.seasons.end());
    view.seasons.erase(std::unique(view.seasons.begin(), view.seasons.end()), view.seasons.end());
    // The index can point outside the list, for instance 0 while the list is still empty.
    const bool inside = currentIndex >= 0 && currentIndex < int(items.size());
    const std::optional<int> playing = inside ? items[size_t(currentIndex)].season : std::nullopt;
    view.shownSeason = seasonChoice ? seasonChoice : playing ? playing
                       : view.seasons.empty() ? std::nullopt
                                              : std::optional(view.seasons.front());
    int position = 0;
    for (int i = 0; i < int(items.size()); ++i) {
        // Once a season is shown, items without one are left out as well; when no item has a
        // season and none was picked, nothing is skipped.
        if (view.shownSeason && items[size_t(i)].season != view.shownSeason) continue;
        ++position;
        // The label counts shown tiles, but the index stays that of the whole play list, since a
        // pick is handed back to the player by it.
        view.tiles.push_back({i, QString::number(position) + QStringLiteral(". ") + items[size_t(i)].title, i == currentIndex});
    }
    return view;
}

QString channelPanelTitle(const QString &routeTitle, const std::vector<PanelItem> &items, int currentIndex) {
    if (!routeTitle.isEmpty()) return routeTitle;
    if (currentIndex >= 0 && currentIndex < int(items.size())) return items[size_t(currentIndex)].title;
    return {};
}

void PlayerPanelModel::setItems(const QVariantList &items) {
    if (items == m_rawItems) return;
    m_rawItems = items;
    m_items.clear();
    for (const QVariant &v : items) m_items.push_back(PanelItem::fromVariant(v));
    emit inputsChanged();
    rebuild();
}

void PlayerPanelModel::setCurrentIndex(int index) {
    if (index == m_currentIndex) return;
    m_currentIndex = index;
    emit inputsChanged();
    rebuild();
}

void PlayerPanelModel::setSeasonChoice(int season) {
    // Any negative value clears the choice, matching the -1 that the getter returns. A choice
    // otherwise stays when the playing index moves, so the panel keeps the picked season even if
    // playback goes on into another.
    const std::optional<int> next = season < 0 ? std::nullopt : std::optional(season);
    if (next == m_seasonChoice) return;
    m_seasonChoice = next;
    emit inputsChanged();
    rebuild();
}

void PlayerPanelModel::setRouteTitle(const QString &title) {
    if (title == m_routeTitle) return;
    m_routeTitle = title;
    emit inputsChanged();
    // No rebuild is needed: the route title enters only channelTitle, not the episode view.
    emit viewChanged();
}

void PlayerPanelModel::setContinueWatching(ContinueWatchingController *controller) {
    if (controller == m_continueWatching) return;
    // Without this a replaced controller would go on refreshing the panel. The new one is wired
    // straight to viewChanged, because progress is read afresh in episodeTiles.
    disconnect(m_progressConnection);
    m_continueWatching = controller;
    if (controller) m_progressConnection = connect(controller, &ContinueWatchingController::stateChanged, this, &PlayerPanelModel::viewChanged);
    emit inputsChanged();
    emit viewChanged();
}

void PlayerPanelModel::componentComplete() {
    // QML calls this after the initial properties are set, so a controller given there takes
    // precedence over the registry's. If the collections are not registered, the model works
    // without progress.
    if (m_continueWatching) return;
    ServiceLocator &registry = ServiceLocator::instance();
    if (registry.isRegistered<AppCollections>()) setContinueWatching(registry.resolve<AppCollections>()->continueWatching().get());
}

void PlayerPanelModel::rebuild() {
    m_view = episodePanelView(m_items, m_currentIndex, m_seasonChoice);
    emit viewChanged();
}

QVariantList PlayerPanelModel::seasons() const {
    QVariantList out;
    for (int s : m_view.seasons) out.push_back(s);
    return out;
}

QVariantList PlayerPanelModel::episodeTiles() const {
    QVariantList out;
    for (const EpisodePanelTile &t : m_view.tiles) {
        // Tile indices are valid only for the items the view was built from, so a change to
        // m_items must be followed by rebuild.
        const PanelItem &item = m_items[size_t(t.index)];
        const double progress = m_continueWatching ? m_continueWatching->progressOf(QStringLiteral("series"), item.id) : -1;
        out.push_back(QVariantMap{{QStringLiteral("index"), t.index},
                                  {QStringLiteral("label"), t.label},
                                  {QStringLiteral("image"), item.image},
                                  {QStringLiteral("highlighted"), t.highlighted},
                                  {QStringLiteral("progress"), progress}});
    }
    return out;
}

QVariantList PlayerPanelModel::entries() const {
    QVariantList out;
    // Built from m_items and not from the view, so the season choice has no effect on this list.
    for (int i = 0; i < int(m_items.size()); ++i)
        out.push_back(QVariantMap{{QStringLiteral("index"), i},
                                  {QStringLiteral("id"), m_items[size_t(i)].id},
                                  {QStringLiteral("title"), m_items[size_t(i)].title},
                                  {QStringLiteral("image"), m_items[size_t(i)].image},
                                  {QStringLiteral("current"), i == m_currentIndex}});
    return out;
}

}  // namespace brevlin
