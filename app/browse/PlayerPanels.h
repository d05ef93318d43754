#pragma once
// The player's side panels over its play list: the episode panel of a series (one season's
// episodes at a time), the channel list of live channels and the playlist of anything else.
// The player layer sits below the browse screens, so the panels read its items as the maps it
// hands over (keys "id", "title", "image", "season") and hand a pick back as an index.
//
// PlayerPanelModel is what the panels' QML binds to; the rules are the free functions.
// Threads: UI thread.

#include "app/collections/CollectionControllers.h"
#include "app/records/ContentTypes.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace brevlin {

struct PanelItem {
    QString id;
    QString title;
    QString image;
    std::optional<int> season;
    static PanelItem fromVariant(const QVariant &value);
};

struct EpisodePanelTile {
    int index = 0;  // into the whole play list
    QString label;  // position among the shown items from 1, ". ", the title
    bool highlighted = false;
    bool operator==(const EpisodePanelTile &) const = default;
};

struct EpisodePanelView {
    std::vector<int> seasons;        // distinct, ascending
    std::optional<int> shownSeason;  // none: every item is shown, without a season selector
    std::vector<EpisodePanelTile> tiles;
};

// The panel the player shows over its play list: the episode panel for a series, the channel
// list for live channels, the playlist for anything else.
QUrl playerPanelSource(StreamType contentType);

// The shown season is the picked one, else the playing one, else the first.
EpisodePanelView episodePanelView(const std::vector<PanelItem> &items, int currentIndex, std::optional<int> seasonChoice);
// The playlist and channel panels list their items (and name the category) from two items on.
inline bool panelListsItems(int itemCount) { return itemCount >= 2; }
// The channel panel's title: the route's title, else the playing item's name, else empty.
QString channelPanelTitle(const QString &routeTitle, const std::vector<PanelItem> &items, int currentIndex);

class PlayerPanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY inputsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY inputsChanged)
    // -1: the user has not picked a season.
    Q_PROPERTY(int seasonChoice READ seasonChoice WRITE setSeasonChoice NOTIFY inputsChanged)
    Q_PROPERTY(QString routeTitle READ routeTitle WRITE setRouteTitle NOTIFY inputsChanged)
    // The registry's continue watching when none is given.
    Q_PROPERTY(brevlin::ContinueWatchingController *continueWatching READ continueWatching WRITE setContinueWatching NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY viewChanged)
    Q_PROPERTY(int shownSeason READ shownSeason NOTIFY viewChanged)
    // {index, label, title, image, highlighted, progress (-1: none)}
    Q_PROPERTY(QVariantList episodeTiles READ episodeTiles NOTIFY viewChanged)
    // {index, id, title, image, current}, every item in list order
    Q_PROPERTY(QVariantList entries READ entries NOTIFY viewChanged)
    Q_PROPERTY(bool listsItems READ listsItems NOTIFY viewChanged)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY viewChanged)
public:
    explicit PlayerPanelModel(QObject *parent = nullptr) : QObject(parent) {}

    QVariantList items() const { return m_rawItems; }
    void setItems(const QVariantList &items);
    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    int seasonChoice() const { return m_seasonChoice ? *m_seasonChoice : -1; }
    void setSeasonChoice(int season);
    QString routeTitle() const { return m_routeTitle; }
    void setRouteTitle(const QString &title);
    ContinueWatchingController *continueWatching() const { return m_continueWatching; }
    void setContinueWatching(ContinueWatchingController *controller);

    QVariantList seasons() const;
    int shownSeason() const { return m_view.shownSeason ? *m_view.shownSeason : -1; }
    QVariantList episodeTiles() const;
    QVariantList entries() const;
    bool listsItems() const { return panelListsItems(int(m_items.size())); }
    QString channelTitle() const { return channelPanelTitle(m_routeTitle, m_items, m_currentIndex); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void inputsChanged();
    void viewChanged();

private:
    void rebuild();

    QVariantList m_rawItems;
    std::vector<PanelItem> m_items;
    int m_currentIndex = 0;
    std::optional<int> m_seasonChoice;
    QString m_routeTitle;
    QPointer<ContinueWatchingController> m_continueWatching;
    QMetaObject::Connection m_progressConnection;
    EpisodePanelView m_view;
};

}  // namespace brevlin
