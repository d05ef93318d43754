/*
 * Keeps one view state and replaces it whole: a setter describes its change as a lambda, emitWith
 * applies that to a copy, and safeEmit stores the copy and signals. Nothing compares old and new,
 * so setting a value that is already there still signals. After close() the state itself stays
 * frozen too, since safeEmit returns before the assignment.
 */
#include "app/browse/ContentDetailsController.h"

namespace brevlin {

void ContentDetailsController::safeEmit(ContentDetailViewState next) {
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

template <typename Change>
void ContentDetailsController::emitWith(Change change) {
    auto next = m_state;
    change(next);
    safeEmit(std::move(next));
}

void ContentDetailsController::startLoading() {
    emitWith([](ContentDetailViewState &s) { s.loading = true; });
}

void ContentDetailsController::stopLoading() {
    emitWith([](ContentDetailViewState &s) { s.loading = false; });
}

void ContentDetailsController::showMovieDetails(Movie movie) {
    emitWith([&](ContentDetailViewState &s) {
        s.movieDetails = std::move(movie);
        s.loading = false;
    });
}

void ContentDetailsController::showSeriesDetails(Series series) {
    emitWith([&](ContentDetailViewState &s) {
        // Must come before the move below, which empties series into the state. A series without
        // seasons leaves selectedSeason as it was, 1 in a new state.
        if (!series.seasonEpisodes.empty()) s.selectedSeason = series.seasonEpisodes.begin()->first;
        s.seriesDetails = std::move(series);
        s.loading = false;
    });
}

void ContentDetailsController::showSchedule(EpgData epg) {
    emitWith([&](ContentDetailViewState &s) {
        s.schedule = std::move(epg);
        s.loading = false;
    });
}

void ContentDetailsController::selectFirstSeason(const QString &contentType, const SeasonEpisodes &itemSeasons) {
    // An empty map has no first entry to read, so the present selection stays.
    if (contentType != QLatin1String("series") || itemSeasons.empty()) return;
    selectSeason(itemSeasons.begin()->first);
}

void ContentDetailsController::selectSeason(qint64 season) {
    emitWith([season](ContentDetailViewState &s) { s.selectedSeason = season; });
}

void ContentDetailsController::setScrollOffset(double offset) {
    emitWith([offset](ContentDetailViewState &s) { s.scrollOffset = offset; });
}

}  // namespace brevlin
