#pragma once
// The home sections, defined once for both shells and their screens. A section is an integer:
// 0 movies, 1 series, 2 live TV, 3 settings, the positions of the DesktopTab values. Each has an
// icon, the label keys of the desktop tab and of the compact navigation item, the desktop search
// hint and the plain key that selects it on the desktop. QML reads a section through the
// `homeSection` value below and lists of them through HomeSectionList; it spells no section
// number, key or icon itself.
//
// Threads: any (the table is constant).

#include "app/frame/shell/DesktopTab.h"

#include <QObject>
#include <QQmlEngine>
#include <array>
#include <optional>
#include <string_view>

namespace brevlin {

struct HomeSectionEntry {
    DesktopTab tab;
    std::string_view icon;
    std::string_view tabLabelKey;
    std::string_view navLabelKey;
    std::string_view hintKey;  // empty: the section has no search field
    int shortcutKey;           // a Qt::Key; 0: none
};

// By section number.
const std::array<HomeSectionEntry, enumCount<DesktopTab>()> &homeSectionTable();

constexpr int sectionOf(DesktopTab tab) { return enumIndex(tab); }
inline constexpr int kSettingsSection = sectionOf(DesktopTab::settings);

// The section whose shortcut is `key`, whether visible or not.
std::optional<int> sectionForShortcut(int key);

// One section as QML sees it. A number outside 0 to 3 counts as movies.
class HomeSection {
    Q_GADGET
    QML_VALUE_TYPE(homeSection)
    Q_PROPERTY(int section READ section CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(QString tabLabelKey READ tabLabelKey CONSTANT)
    Q_PROPERTY(QString navLabelKey READ navLabelKey CONSTANT)
    Q_PROPERTY(QString hintKey READ hintKey CONSTANT)
    Q_PROPERTY(bool isSettings READ isSettings CONSTANT)

public:
    HomeSection() = default;
    explicit HomeSection(int section);

    int section() const { return m_section; }
    DesktopTab tab() const { return entry().tab; }
    // The DesktopTab name: "movies", "series", "tvChannels", "settings".
    QString key() const { return toName(tab()); }
    QString icon() const;
    QString tabLabelKey() const;
    QString navLabelKey() const;
    QString hintKey() const;
    bool isSettings() const { return m_section == kSettingsSection; }
    bool operator==(const HomeSection &) const = default;

private:
    const HomeSectionEntry &entry() const { return homeSectionTable()[size_t(m_section)]; }
    int m_section = sectionOf(DesktopTab::movies);
};

}  // namespace brevlin
