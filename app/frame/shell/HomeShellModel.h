#pragma once
// The shells' view of the home page: which sections the catalogue allows, which one is
// selected, and the content state, as plain values that the home page's controllers hand over
// (the HomePageController's selected section, the HomeContentController's state, the support
// inbox's unread flag). The shells call the operations below; requests that belong to other
// controllers leave as signals.
//
// Sections: 0 movies, 1 series, 2 live TV, 3 settings.
//
// Threads: UI thread.

#include "app/frame/shell/DesktopTab.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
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
// Section i is tab i; any number outside 0..3 counts as movies.
DesktopTab desktopTabOf(int section);

class HomeShellModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedSection READ selectedSection NOTIFY changed)
    Q_PROPERTY(int currentSection READ currentSection NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QVariantList topBarSections READ topBarSections NOTIFY changed)
    Q_PROPERTY(QString contentState READ contentState NOTIFY changed)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY changed)
    Q_PROPERTY(bool unreadSupport READ unreadSupport NOTIFY changed)

public:
    enum class Content { initial, loading, loaded, error };

    explicit HomeShellModel(QObject *parent = nullptr);

    // The HomeContentController's state: the catalogue goes with `loaded`, the key with `error`.
    void setContent(Content content, std::optional<CatalogPresence> catalogue = {}, QString errorKey = {});
    void setUnreadSupport(bool unread);
    // The observable selected section, as stored.
    int selectedSection() const { return m_selected; }
    int currentSection() const { return selectedSectionIndex(m_selected, catalogue()); }
    QVariantList sections() const;
    QVariantList topBarSections() const;
    QString contentState() const;
    QString errorKey() const { return m_errorKey; }
    bool unreadSupport() const { return m_unread; }
    std::optional<CatalogPresence> catalogue() const { return m_content == Content::loaded ? m_catalogue : std::nullopt; }

    // selectHomeSection: stores the section the catalogue allows, then asks the continue-watching
    // list to refresh when its gate allows.
    Q_INVOKABLE void selectHomeSection(int section);
    // A tab chosen in the desktop shell: the search is cleared first.
    Q_INVOKABLE void selectTab(int section);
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
    Content m_content = Content::initial;
    std::optional<CatalogPresence> m_catalogue;
    QString m_errorKey;
    int m_selected = 0;
    bool m_unread = false;
};

}  // namespace brevlin
