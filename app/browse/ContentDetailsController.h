#pragma once
// The loaded details of one content-detail screen: the movie or series as its details load
// returned it, a live channel's guide, the season the series layouts list, whether a load runs,
// and the compact layout's scroll offset. One controller per screen, closed with it; after
// close() nothing is emitted. UI thread only.

#include "app/records/ContentRecords.h"
#include "app/records/EpgRecords.h"

#include <QObject>
#include <optional>

namespace brevlin {

struct ContentDetailViewState {
    qint64 selectedSeason = 1;
    bool loading = false;
    std::optional<Movie> movieDetails;
    std::optional<Series> seriesDetails;
    std::optional<EpgData> schedule;
    double scrollOffset = 0;
    bool operator==(const ContentDetailViewState &) const = default;
};

class ContentDetailsController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const ContentDetailViewState &state() const { return m_state; }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    void startLoading();
    void stopLoading();
    void showMovieDetails(Movie movie);
    // Also selects the smallest season of the loaded series, when it has one.
    void showSeriesDetails(Series series);
    void showSchedule(EpgData epg);
    // The smallest season of a series item's own seasons; nothing for other kinds.
    void selectFirstSeason(const QString &contentType, const SeasonEpisodes &itemSeasons);
    void selectSeason(qint64 season);
    void setScrollOffset(double offset);

signals:
    void stateChanged();

private:
    void safeEmit(ContentDetailViewState next);
    // Emits the current state with one change applied.
    template <typename Change>
    void emitWith(Change change);

    ContentDetailViewState m_state;
    bool m_closed = false;
};

}  // namespace brevlin
