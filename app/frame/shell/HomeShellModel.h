#pragma once
// The shells' view of the home page: which sections the catalogue allows, which one is
// selected, and the content state, as plain values that the home page's controllers hand over
// (the HomePageController's selected section, the HomeContentController's state, the support
// inbox's unread flag). The shells call the operations below; requests that belong to other
// controllers leave as signals.
//
// Sections are the integers of HomeSection.h; QML reads them from `sections`, `topBarTabs` and
// `current`, and the state as the HomeState enumeration.
//
// Threads: UI thread.

#include "app/frame/shell/DesktopTab.h"
#include "app/frame/shell/HomeSection.h"
#include "app/frame/shell/HomeSectionList.h"

#include <QObject>
#include <QQmlEngine>
#include <optional>
#include <vector>

namespace brevlin {

// What the shells need of a loaded catalogue.
struct CatalogPresence {
    bool hasMovies = false;
    bool hasSeries = false;
    bool operator==(const CatalogPresence &) const = default;
};

// None (not loaded): all four. Otherwise movies and series only when the catalogue has them,
// then always live TV and settings.
std::vector<int> visibleSections(const std::optional<CatalogPresence> &catalogue);
// The section when it is visible, else the first visible one.
int selectedSectionIndex(int section, const std::optional<CatalogPresence> &catalogue);

class HomeShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedSection READ selectedSection NOTIFY changed)
    Q_PROPERTY(int currentSection READ currentSection NOTIFY changed)
    Q_PROPERTY(brevlin::HomeSection current READ current NOTIFY changed)
    Q_PROPERTY(brevlin::HomeSectionList *sections READ sections CONSTANT)
    Q_PROPERTY(brevlin::HomeSectionList *topBarTabs READ topBarTabs CONSTANT)
    Q_PROPERTY(HomeState state READ state NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(bool unreadSupport READ unreadSupport NOTIFY changed)

public:
    // The HomeContentController's state.
    enum class HomeState { HomeInitial, HomeLoading, HomeLoaded, HomeError };
    Q_ENUM(HomeState)

    explicit HomeShellModel(QObject *parent = nullptr);

    // The catalogue goes with HomeLoaded, the key with HomeError.
    void setContent(HomeState state, std::optional<CatalogPresence> catalogue = {}, QString errorKey = {});
    void setUnreadSupport(bool unread);
    // The observable selected section, as stored.
    int selectedSection() const { return m_selected; }
    int currentSection() const { return selectedSectionIndex(m_selected, catalogue()); }
    HomeSection current() const { return HomeSection(currentSection()); }
    // The visible sections; the top bar's tabs are those without settings.
    HomeSectionList *sections() { return &m_sections; }
    HomeSectionList *topBarTabs() { return &m_topBarTabs; }
    HomeState state() const { return m_state; }
    QString errorKey() const { return m_errorKey; }
    bool unreadSupport() const { return m_unread; }
    std::optional<CatalogPresence> catalogue() const {
        return m_state == HomeState::HomeLoaded ? m_catalogue : std::nullopt;
    }

    // selectHomeSection: stores the section the catalogue allows, then asks the continue-watching
    // list to refresh when its gate allows.
    Q_INVOKABLE void selectHomeSection(int section);
    // A tab chosen in the desktop shell: the search is cleared first.
    Q_INVOKABLE void selectTab(int section);
    // The desktop shell's plain keys: selects the tab of a section shortcut and says whether
    // `key` was one.
    Q_INVOKABLE bool selectTabByShortcut(int key);
    Q_INVOKABLE void selectFirstTopBarTab();
    Q_INVOKABLE void selectSettings() { selectTab(kSettingsSection); }
    // Back from settings to the catalogue tab shown before it (the first visible one when that
    // has gone); nothing on a catalogue tab.
    Q_INVOKABLE void leaveSettings();
    Q_INVOKABLE void retry() { emit retryRequested(); }
    Q_INVOKABLE void refreshSources() { emit refreshRequested(); }
    Q_INVOKABLE void openSearch() { emit searchRequested(); }
    Q_INVOKABLE void openAccountManagement() { emit accountManagementRequested(); }

signals:
    void changed();
    void searchCleared();
    void continueWatchingRefreshRequested();
    void retryRequested();
    void refreshRequested();
    void searchRequested();
    void accountManagementRequested();

private:
    void updateLists();

    HomeState m_state = HomeState::HomeInitial;
    std::optional<CatalogPresence> m_catalogue;
    QString m_errorKey;
    int m_selected = sectionOf(DesktopTab::movies);
    int m_lastCatalogueTab = sectionOf(DesktopTab::movies);
    bool m_unread = false;
    HomeSectionList m_sections;
    HomeSectionList m_topBarTabs;
};

}  // namespace brevlin
