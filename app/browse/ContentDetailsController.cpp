#include "app/browse/ContentDetailsController.h"

namespace brevlin {

void ContentDetailsController::safeEmit(ContentDetailViewState next) {
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

void ContentDetailsController::startLoading() {
    auto s = m_state;
    s.loading = true;
    safeEmit(std::move(s));
}

void ContentDetailsController::stopLoading() {
    auto s = m_state;
    s.loading = false;
    safeEmit(std::move(s));
}

void ContentDetailsController::showMovieDetails(Movie movie) {
    auto s = m_state;
    s.movieDetails = std::move(movie);
    s.loading = false;
    safeEmit(std::move(s));
}

void ContentDetailsController::showSeriesDetails(Series series) {
    auto s = m_state;
    if (!series.seasonEpisodes.empty()) s.selectedSeason = series.seasonEpisodes.begin()->first;
    s.seriesDetails = std::move(series);
    s.loading = false;
    safeEmit(std::move(s));
}

void ContentDetailsController::showSchedule(EpgData epg) {
    auto s = m_state;
    s.schedule = std::move(epg);
    s.loading = false;
    safeEmit(std::move(s));
}

void ContentDetailsController::selectFirstSeason(const QString &contentType, const SeasonEpisodes &itemSeasons) {
    if (contentType != QLatin1String("series") || itemSeasons.empty()) return;
    selectSeason(itemSeasons.begin()->first);
}

void ContentDetailsController::selectSeason(qint64 season) {
    auto s = m_state;
    s.selectedSeason = season;
    safeEmit(std::move(s));
}

void ContentDetailsController::setScrollOffset(double offset) {
    auto s = m_state;
    s.scrollOffset = offset;
    safeEmit(std::move(s));
}

}  // namespace brevlin
