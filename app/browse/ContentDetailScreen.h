#pragma once
// ContentDetailScreen: the controller of the "content-detail" route, for a live channel, a movie
// or a series. Its start logs "content_open" and starts one load, not awaited: a movie's or
// series' details, or a channel's guide. Load failures are logged (redacted, with the account's
// own user name and password masked as well, since panel addresses carry them) and leave the
// screen on the route item's own fields. When the provider failed a title's details, the page
// says so quietly and offers to ask again: a panel that is down would otherwise look like a title
// without a plot.
//
// It holds what both layouts bind to, computed from its ContentDetailsController's state and the
// shared favourites, watch-later and continue-watching controllers: the hero, the primary
// button's label, the trailer, history and toggle controls, the time left, the seasons, the
// episode rows and the schedule rows. Its actions play (building the player's play list and
// PlayerPageParams), toggle the collections, clear the history, open the trailer and build the
// play-on-TV request.
//
// The collection controllers belong to the application root and stay open; the details
// controller is closed with the screen. UI thread only.

#include "app/browse/ContentDetailRules.h"
#include "app/browse/ContentDetailsController.h"
#include "app/browse/DetailEpisodesModel.h"
#include "app/collections/CollectionControllers.h"
#include "app/collections/remoteplay/RemotePlayRequest.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/RouteParams.h"
#include "app/frame/router/ScreenController.h"
#include "app/library/catalog/ContentRepository.h"
#include "app/library/epg/GuideRequest.h"
#include "app/records/IptvAccount.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace brevlin {

class GuideScheduleModel;

// The route's pages: the wide one, and the compact one of the TV flavour.
QUrl contentDetailPage();
QUrl compactContentDetailPage();

struct ContentDetailServices {
    std::function<QCoro::Task<Result<ActiveAccount>>()> loadActiveAccount;
    std::function<QCoro::Task<Result<Movie>>(std::optional<ItemDetailsRequest>)> movieDetails;
    std::function<QCoro::Task<Result<Series>>(std::optional<ItemDetailsRequest>)> seriesDetails;
    std::function<QCoro::Task<Result<EpgData>>(std::optional<EpgRequest>)> epgForChannel;
    std::shared_ptr<FavoritesController> favorites;
    std::shared_ptr<WatchLaterController> watchLater;
    std::shared_ptr<ContinueWatchingController> continueWatching;
    AnalyticsEvent analytics;
    // Opens an outside link; false when it could not. Defaults to the https-only opener.
    std::function<QCoro::Task<bool>(QString)> openLink;
    std::shared_ptr<ToastHost> toasts;
    std::shared_ptr<Clock> clock = systemClock();
    // The TV flavour hands the player the channels of the shown channel's category.
    std::function<bool()> isTvFlavor;
    // Releases a player that is still active before a new one opens; none: nothing to release.
    std::function<QCoro::Task<void>()> releaseActivePlayer;
};

class ContentDetailScreen : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString contentType READ contentType NOTIFY viewChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(bool detailsFailed READ detailsFailed NOTIFY viewChanged)
    Q_PROPERTY(QVariantMap hero READ hero NOTIFY viewChanged)
    Q_PROPERTY(QVariantMap compactHero READ compactHero NOTIFY viewChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY viewChanged)
    Q_PROPERTY(bool hasTrailer READ hasTrailer NOTIFY viewChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY viewChanged)
    Q_PROPERTY(bool showToggles READ showToggles NOTIFY viewChanged)
    Q_PROPERTY(bool showWatchLater READ showWatchLater NOTIFY viewChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY viewChanged)
    Q_PROPERTY(bool isWatchLater READ isWatchLater NOTIFY viewChanged)
    Q_PROPERTY(bool showTimeLeft READ showTimeLeft NOTIFY viewChanged)
    Q_PROPERTY(double timeLeftFraction READ timeLeftFraction NOTIFY viewChanged)
    Q_PROPERTY(int timeLeftMinutes READ timeLeftMinutes NOTIFY viewChanged)
    Q_PROPERTY(QVariantList seasons READ seasons NOTIFY viewChanged)
    Q_PROPERTY(int selectedSeason READ selectedSeason NOTIFY viewChanged)
    Q_PROPERTY(bool hasSchedule READ hasSchedule NOTIFY viewChanged)
    Q_PROPERTY(double scrollOffset READ scrollOffset NOTIFY viewChanged)
    Q_PROPERTY(double headerOpacity READ headerOpacity NOTIFY viewChanged)
    Q_PROPERTY(QAbstractItemModel *episodes READ episodes CONSTANT)
    Q_PROPERTY(QAbstractItemModel *schedule READ schedule CONSTANT)
    Q_PROPERTY(QAbstractItemModel *compactSchedule READ compactSchedule CONSTANT)
public:
    static inline const QString kTag = QStringLiteral("ContentDetailScreen");

    ContentDetailScreen(ContentDetailServices services, std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router);
    ~ContentDetailScreen() override;

    void onStart() override;
    void onDispose() override;

    ContentDetailsController *details() const { return m_details; }
    const std::optional<ContentDetailParams> &routeParams() const { return m_params; }
    const DetailItem &item() const { return m_item; }
    StreamType streamType() const;
    std::optional<CatalogSnapshot> catalog() const;
    // The loaded series details, else the route's series.
    std::optional<Series> currentSeries() const;
    std::optional<ContinueWatchingEntry> progressEntry() const;
    // Completes when the latest load (the start's, or a retry's) has ended (tests).
    const Completion &loadDone() const { return m_loadDone; }

    QString contentType() const { return m_params ? m_contentType : QString(); }
    bool loading() const { return m_details->state().loading; }
    // The provider failed the title's details (not a missing account or id, which asking again
    // would not mend).
    bool detailsFailed() const { return m_detailsFailed; }
    DetailHero heroValue(bool compact) const;
    QVariantMap hero() const { return heroMap(heroValue(false)); }
    QVariantMap compactHero() const { return heroMap(heroValue(true)); }
    QString primaryLabel() const;
    std::optional<QString> trailerLink() const;
    bool hasTrailer() const { return trailerLink().has_value(); }
    bool hasProgress() const { return progressEntry().has_value(); }
    bool showToggles() const;
    bool showWatchLater() const { return showToggles() && m_contentType != QLatin1String("live"); }
    bool isFavorite() const;
    bool isWatchLater() const;
    std::optional<TimeLeft> timeLeft() const;
    bool showTimeLeft() const { return timeLeft().has_value(); }
    double timeLeftFraction() const { return timeLeft() ? timeLeft()->fraction : 0; }
    int timeLeftMinutes() const { return timeLeft() ? timeLeft()->minutes : 0; }
    QVariantList seasons() const;
    int selectedSeason() const { return int(m_details->state().selectedSeason); }
    bool hasSchedule() const { return m_details->state().schedule.has_value(); }
    double scrollOffset() const { return m_details->state().scrollOffset; }
    double headerOpacity() const { return compactHeaderOpacity(scrollOffset()); }
    DetailEpisodesModel *episodeRows() const { return m_episodes; }
    QAbstractItemModel *episodes() const;
    QAbstractItemModel *schedule() const;
    QAbstractItemModel *compactSchedule() const;

    // The player's route record for a play list; none for an empty list.
    std::optional<PlayerPageParams> playerParamsForPrimary() const;
    std::optional<PlayerPageParams> playerParamsForEpisode(const QString &episodeId) const;
    // The play-on-TV request of the shown item for that account; none when there is nothing to send.
    std::optional<RemotePlayRequest> remotePlayRequestFor(const std::optional<IptvAccount> &account) const;
    QCoro::Task<std::optional<RemotePlayRequest>> buildRemotePlayRequest();

    // Asks the provider again for details it failed; nothing while a load runs or when none failed.
    Q_INVOKABLE void retryDetails();
    Q_INVOKABLE void playFromDetail();
    Q_INVOKABLE void playEpisode(const QString &episodeId);
    Q_INVOKABLE void toggleFavoriteFromDetail();
    Q_INVOKABLE void toggleWatchLaterFromDetail();
    Q_INVOKABLE void removeFromHistory();
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void closePage();
    Q_INVOKABLE void selectSeason(int season);
    Q_INVOKABLE void setScrollOffset(double offset);
    // The episode grid's columns and tile size over an available width.
    Q_INVOKABLE QVariantMap episodeGrid(double width) const;
    // The play-on-TV request's JSON for the account the start resolved, or null.
    Q_INVOKABLE QVariant remotePlayRequest() const;

signals:
    void viewChanged();

private:
    static QVariantMap heroMap(const DetailHero &hero);
    QCoro::Task<void> loadDetails();
    QCoro::Task<void> loadSchedule();
    QCoro::Task<std::optional<IptvAccount>> activeAccount();
    void endLoad(const QString &message);
    QString redacted(const QString &text) const;
    void refreshRows();
    void openContentPlayer(PlayerPageParams params);
    QCoro::Task<void> doOpenPlayer(PlayerPageParams params);
    QCoro::Task<void> doOpenTrailer(QString link);
    // Clears the title's history, then offers to put it back.
    QCoro::Task<void> doRemoveFromHistory(QString id);
    QVariantMap itemOfEpisode(const Episode &e, const Series &series) const;
    std::optional<PlayerPageParams> seriesParams(const std::optional<QString> &startEpisodeId) const;

    ContentDetailServices m_s;
    ContentDetailsController *m_details;
    DetailEpisodesModel *m_episodes;
    GuideScheduleModel *m_schedule;
    GuideScheduleModel *m_compactSchedule;
    std::optional<ContentDetailParams> m_params;
    QString m_contentType;
    DetailItem m_item;
    std::optional<IptvAccount> m_account;
    std::vector<QMetaObject::Connection> m_connections;
    Completion m_loadDone;
    bool m_started = false;
    bool m_detailsFailed = false;
};

}  // namespace brevlin
