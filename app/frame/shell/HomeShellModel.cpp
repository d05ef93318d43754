/*
 * Works out what the shells show from the content state, the catalogue and the stored selection.
 * New content rebuilds both section lists before `changed` goes out, so its receivers find lists
 * and state in step. The stored selection stays as it is when the catalogue changes;
 * currentSection() derives the visible one on each read. Shortcuts and leaving settings go through
 * selectTab, as a chosen tab does.
 */
#include "app/frame/shell/HomeShellModel.h"

#include <algorithm>

namespace brevlin {

std::vector<int> visibleSections(const std::optional<CatalogPresence> &catalogue) {
    const int movies = sectionOf(DesktopTab::movies), series = sectionOf(DesktopTab::series);
    const int live = sectionOf(DesktopTab::tvChannels);
    if (!catalogue) return {movies, series, live, kSettingsSection};
    std::vector<int> sections;
    if (catalogue->hasMovies) sections.push_back(movies);
    if (catalogue->hasSeries) sections.push_back(series);
    sections.push_back(live);
    sections.push_back(kSettingsSection);
    return sections;
}

int selectedSectionIndex(int section, const std::optional<CatalogPresence> &catalogue) {
    const auto visible = visibleSections(catalogue);
    // front() is safe because live TV and settings are in every list. With series but no movies
    // the list is 1, 2, 3, so section 0 becomes 1.
    return std::find(visible.begin(), visible.end(), section) != visible.end() ? section : visible.front();
}

HomeShellModel::HomeShellModel(QObject *parent) : QObject(parent) { updateLists(); }

void HomeShellModel::setContent(HomeState state, std::optional<CatalogPresence> catalogue, QString errorKey) {
    m_state = state;
    m_catalogue = state == HomeState::HomeLoaded ? catalogue : std::nullopt;
    m_errorKey = state == HomeState::HomeError ? std::move(errorKey) : QString();
    updateLists();
    emit changed();
}

void HomeShellModel::updateLists() {
    std::vector<int> visible = visibleSections(catalogue());
    std::vector<int> tabs;
    std::copy_if(visible.begin(), visible.end(), std::back_inserter(tabs), [](int s) { return s != kSettingsSection; });
    m_sections.setSections(std::move(visible));
    m_topBarTabs.setSections(std::move(tabs));
}

void HomeShellModel::setUnreadSupport(bool unread) {
    if (unread == m_unread) return;
    m_unread = unread;
    emit changed();
}

void HomeShellModel::selectHomeSection(int section) {
    const int stored = selectedSectionIndex(section, catalogue());
    // Settings is not remembered, so leaveSettings() has a catalogue tab to go back to.
    if (stored != kSettingsSection) m_lastCatalogueTab = stored;
    if (stored != m_selected) {
        m_selected = stored;
        emit changed();
    }
    // Sent even when the selection stays the same, so choosing the current tab again also asks for
    // a refresh.
    emit continueWatchingRefreshRequested();
}

void HomeShellModel::selectTab(int section) {
    emit searchCleared();
    selectHomeSection(section);
}

bool HomeShellModel::selectTabByShortcut(int key) {
    const auto section = sectionForShortcut(key);
    // This tests whether a section was found, not its number, so movies (0) is selected too.
    if (section) selectTab(*section);
    return section.has_value();
}

void HomeShellModel::leaveSettings() {
    if (currentSection() == kSettingsSection) selectTab(m_lastCatalogueTab);
}

void HomeShellModel::selectFirstTopBarTab() {
    const auto &tabs = m_topBarTabs.sections();
    if (!tabs.empty()) selectTab(tabs.front());
}

}  // namespace brevlin
