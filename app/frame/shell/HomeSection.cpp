/*
 * Holds the sections' fixed metadata in one table whose row number is the section number. A
 * HomeSection stores just that number, and its getters read the row on each call. Shortcut lookup
 * scans the same table.
 */
#include "app/frame/shell/HomeSection.h"

namespace brevlin {

namespace {

QString text(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

}  // namespace

const std::array<HomeSectionEntry, enumCount<DesktopTab>()> &homeSectionTable() {
    // Rows must follow the order of the DesktopTab values: entry() indexes by section number and
    // never looks at `tab`.
    static const std::array<HomeSectionEntry, enumCount<DesktopTab>()> table = {{
        {DesktopTab::movies, "movie", "desktop_tab_movies", "nav_movies", "desktop_search_hint_movies", Qt::Key_1},
        {DesktopTab::series, "tv", "desktop_tab_series", "nav_series", "desktop_search_hint_series", Qt::Key_2},
        {DesktopTab::tvChannels, "live_tv", "desktop_tab_tv_channels", "nav_tv", "desktop_search_hint_tv_channels", Qt::Key_3},
        {DesktopTab::settings, "settings", "desktop_tab_settings", "nav_settings", "", 0},
    }};
    return table;
}

std::optional<int> sectionForShortcut(int key) {
    // Settings carries 0 for "no shortcut", so without this test key 0 would return section 3.
    if (key == 0) return std::nullopt;
    const auto &table = homeSectionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].shortcutKey == key) return int(i);
    return std::nullopt;
}

// Because the range is settled here, entry() can index unchecked: 4 or -1 is stored as 0.
HomeSection::HomeSection(int section)
    : m_section(section >= 0 && size_t(section) < homeSectionTable().size() ? section : sectionOf(DesktopTab::movies)) {}

QString HomeSection::icon() const { return text(entry().icon); }
QString HomeSection::tabLabelKey() const { return text(entry().tabLabelKey); }
QString HomeSection::navLabelKey() const { return text(entry().navLabelKey); }
QString HomeSection::hintKey() const { return text(entry().hintKey); }

}  // namespace brevlin
