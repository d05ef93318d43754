#include "app/frame/shell/HomeShellModel.h"

#include <algorithm>

namespace brevlin {

std::vector<int> visibleSections(const std::optional<CatalogPresence> &catalogue) {
    if (!catalogue) return {0, 1, 2, 3};
    std::vector<int> sections;
    if (catalogue->hasMovies) sections.push_back(0);
    if (catalogue->hasSeries) sections.push_back(1);
    sections.push_back(2);
    sections.push_back(3);
    return sections;
}

int selectedSectionIndex(int section, const std::optional<CatalogPresence> &catalogue) {
    const auto visible = visibleSections(catalogue);
    return std::find(visible.begin(), visible.end(), section) != visible.end() ? section : visible.front();
}

DesktopTab desktopTabOf(int section) {
    switch (section) {
    case 1: return DesktopTab::series;
    case 2: return DesktopTab::tvChannels;
    case 3: return DesktopTab::settings;
    default: return DesktopTab::movies;
    }
}

HomeShellModel::HomeShellModel(QObject *parent) : QObject(parent) {}

void HomeShellModel::setContent(Content content, std::optional<CatalogPresence> catalogue, QString errorKey) {
    m_content = content;
    m_catalogue = content == Content::loaded ? catalogue : std::nullopt;
    m_errorKey = content == Content::error ? std::move(errorKey) : QString();
    emit changed();
}

void HomeShellModel::setUnreadSupport(bool unread) {
    if (unread == m_unread) return;
    m_unread = unread;
    emit changed();
}

QVariantList HomeShellModel::sections() const {
    QVariantList list;
    for (int s : visibleSections(catalogue())) list.push_back(s);
    return list;
}

QVariantList HomeShellModel::topBarSections() const {
    QVariantList list;
    for (int s : visibleSections(catalogue()))
        if (s != 3) list.push_back(s);
    return list;
}

QString HomeShellModel::contentState() const {
    switch (m_content) {
    case Content::initial: return QStringLiteral("initial");
    case Content::loading: return QStringLiteral("loading");
    case Content::loaded: return QStringLiteral("loaded");
    case Content::error: return QStringLiteral("error");
    }
    return {};
}

void HomeShellModel::selectHomeSection(int section) {
    const int stored = selectedSectionIndex(section, catalogue());
    if (stored != m_selected) {
        m_selected = stored;
        emit changed();
    }
    emit continueWatchingRefreshRequested();
}

void HomeShellModel::selectTab(int section) {
    emit searchCleared();
    selectHomeSection(section);
}

}  // namespace brevlin
