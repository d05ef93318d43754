#pragma once
// The favourites page (route "favorites"): the selected account's favourites as items of the
// catalogue the home screen handed over, in three sections (movies, series, live channels), each
// newest favourite first. Favourites whose item is not in that catalogue are left out. The page
// follows the FavoritesController's state; it does not follow later catalogue refreshes.

#include "app/collections/CollectionControllers.h"
#include "app/frame/router/RouteParams.h"
#include "app/frame/router/ScreenController.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace brevlin {

// The catalogue items of `kind` that are favourites, in favourite order (newest created first).
// Catalogue items are matched by id (a later item with the same id wins); an item without an id
// never matches.
template <typename Item>
QList<Item> joinFavoritesWithCatalog(const std::vector<FavoriteEntry> &favorites, const QList<Item> &catalog,
                                     StreamType kind, const std::function<QString(const Item &)> &idOf);

// One section's cards: title and artwork of each item.
class FavoritesSectionModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the favourites page")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Roles { TitleRole = Qt::UserRole + 1, ArtworkRole };
    struct Card {
        QString title;
        QString artworkUrl;
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_cards.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setCards(QList<Card> cards);

signals:
    void countChanged();

private:
    QList<Card> m_cards;
};

class FavoritesScreenController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(brevlin::CollectionListController *favorites READ favorites CONSTANT)
    Q_PROPERTY(brevlin::FavoritesSectionModel *movies READ movies CONSTANT)
    Q_PROPERTY(brevlin::FavoritesSectionModel *series READ series CONSTANT)
    Q_PROPERTY(brevlin::FavoritesSectionModel *live READ live CONSTANT)
    // Loaded, and not one favourite is in the catalogue.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY sectionsChanged)
public:
    FavoritesScreenController(std::shared_ptr<FavoritesController> favorites, std::shared_ptr<const AppLogger> logger,
                              std::shared_ptr<AppRouter> router);
    ~FavoritesScreenController() override;

    // The page's catalogue; the route's argument record sets it when the page starts.
    void setCatalog(CatalogSnapshot catalog);
    void onStart() override;

    CollectionListController *favorites() const { return m_favorites.get(); }
    FavoritesSectionModel *movies() { return &m_movies; }
    FavoritesSectionModel *series() { return &m_series; }
    FavoritesSectionModel *live() { return &m_live; }
    bool isEmpty() const { return m_empty; }

    // Opens the content detail of card `index` of the section of `kind` ("movie", "series", "live").
    Q_INVOKABLE void open(const QString &kind, int index);
    Q_INVOKABLE void close();

signals:
    void sectionsChanged();

private:
    void rebuild();

    std::shared_ptr<FavoritesController> m_favorites;
    CatalogSnapshot m_catalog;
    QList<Movie> m_movieItems;
    QList<Series> m_seriesItems;
    QList<LiveStream> m_liveItems;
    FavoritesSectionModel m_movies, m_series, m_live;
    QMetaObject::Connection m_stateConnection;
    bool m_empty = false;
};

}  // namespace brevlin
