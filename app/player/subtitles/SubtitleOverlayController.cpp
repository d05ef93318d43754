/*
 * Holds the overlay's state as one value and replaces it whole: a method builds the next state, in
 * general from a copy of the current one, and hands it to emitState, which signals only a real
 * difference. A search or retry raises the generation and starts runSearch, while downloadAndApply
 * notes the current generation without raising it. Both coroutines compare their number after the
 * wait, so a late answer cannot overwrite a newer search.
 */
#include "app/player/subtitles/SubtitleOverlayController.h"

#include <QPointer>
#include <algorithm>

namespace brevlin {

SubtitleOverlayController::SubtitleOverlayController(std::shared_ptr<SearchOnlineSubtitles> search,
                                                     std::shared_ptr<DownloadOnlineSubtitle> download, QObject *parent)
    : QObject(parent), m_search(std::move(search)), m_download(std::move(download)) {}

void SubtitleOverlayController::emitState(SubtitleOverlayState next) {
    if (m_closed || next == m_state) return;
    m_state = std::move(next);
    emit stateChanged();
}

void SubtitleOverlayController::search(OnlineSubtitleQuery query) {
    // The same query runs again only after a failure; otherwise repeating it would wipe the
    // results, cues and delay through the fresh state below.
    if (m_lastQuery && *m_lastQuery == query && !m_state.searchFailed) return;
    m_lastQuery = query;
    const quint64 gen = ++m_generation;
    SubtitleOverlayState fresh;
    fresh.preferredLanguages = query.languages;
    emitState(std::move(fresh));
    if (query.isSearchable() && m_search) runSearch(gen, std::move(query));
}

QCoro::Task<void> SubtitleOverlayController::runSearch(quint64 gen, OnlineSubtitleQuery query) {
    QPointer self(this);
    auto r = co_await m_search->call(std::move(query));
    // The controller may be destroyed during the wait, so self is tested before any member is
    // read.
    if (!self || m_closed || gen != m_generation) co_return;
    // Copied after the wait, not before, so a delay shifted meanwhile is kept.
    SubtitleOverlayState next = m_state;
    next.searchFailed = !r;
    if (r) next.results = r.value();
    emitState(std::move(next));
}

void SubtitleOverlayController::shiftDelay(int64_t step) {
    SubtitleOverlayState next = m_state;
    // At 58 s a step of 5 s gives 60 s; a further step up equals the current state and signals
    // nothing.
    next.delay = std::clamp(m_state.delay + step, -kMaxDelay, kMaxDelay);
    emitState(std::move(next));
}

void SubtitleOverlayController::resetDelay() {
    SubtitleOverlayState next = m_state;
    next.delay = 0;
    emitState(std::move(next));
}

void SubtitleOverlayController::clearOnlineSubtitle() {
    if (!m_state.isActive()) return;
    SubtitleOverlayState next = m_state;
    next.selectedSubtitle.reset();
    next.cues.clear();
    next.delay = 0;
    emitState(std::move(next));
}

void SubtitleOverlayController::chooseOtherLanguage(QString language) {
    SubtitleOverlayState next = m_state;
    next.otherLanguage = std::move(language);
    emitState(std::move(next));
}

void SubtitleOverlayController::retrySearch() {
    if (!m_lastQuery || !m_state.searchFailed) return;
    const quint64 gen = ++m_generation;
    SubtitleOverlayState next = m_state;
    // Cleared before the new attempt, so that a second failure differs from the state and is
    // signalled again.
    next.searchFailed = false;
    emitState(std::move(next));
    if (m_search) runSearch(gen, *m_lastQuery);
}

QCoro::Task<bool> SubtitleOverlayController::downloadAndApply(OnlineSubtitle subtitle) {
    QPointer self(this);
    if (!m_download) co_return false;
    const quint64 gen = m_generation;
    {
        SubtitleOverlayState next = m_state;
        next.downloadingId = subtitle.id;
        emitState(std::move(next));
    }
    auto r = co_await m_download->call(subtitle);
    if (!self || m_closed || gen != m_generation) co_return false;
    SubtitleOverlayState next = m_state;
    next.downloadingId.reset();
    if (!r) {
        ++next.failedDownloads;
        emitState(std::move(next));
        co_return false;
    }
    next.selectedSubtitle = subtitle;
    next.cues = r.value();
    next.delay = 0;
    emitState(std::move(next));
    co_return true;
}

}  // namespace brevlin
