#pragma once
// The per-page holder of online subtitles: the results of the last search, the subtitle in use
// with its cues, and the user's delay. Each search or retry raises a generation; an answer or a
// download of an older generation changes nothing.
//
// Threads: UI thread. Lifetime: one per player page, closed with it; nothing is emitted after
// close.

#include "app/player/subtitles/OnlineSubtitles.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

struct SubtitleOverlayState {
    std::vector<OnlineSubtitle> results;
    QStringList preferredLanguages;
    std::optional<QString> otherLanguage;
    std::optional<OnlineSubtitle> selectedSubtitle;
    std::vector<SubtitleCue> cues;
    int64_t delay = 0;  // microseconds, -60 s .. +60 s; a cue shows at its time plus the delay
    std::optional<QString> downloadingId;
    int failedDownloads = 0;
    bool searchFailed = false;

    bool isActive() const { return selectedSubtitle.has_value() && !cues.empty(); }
    bool operator==(const SubtitleOverlayState &) const = default;
};

class SubtitleOverlayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the player page")
public:
    static constexpr int64_t kMaxDelay = 60'000'000;

    SubtitleOverlayController(std::shared_ptr<SearchOnlineSubtitles> search, std::shared_ptr<DownloadOnlineSubtitle> download,
                              QObject *parent = nullptr);

    const SubtitleOverlayState &state() const { return m_state; }

    void search(OnlineSubtitleQuery query);
    void shiftDelay(int64_t step);
    void resetDelay();
    void clearOnlineSubtitle();
    void chooseOtherLanguage(QString language);
    void retrySearch();
    QCoro::Task<bool> downloadAndApply(OnlineSubtitle subtitle);
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    void emitState(SubtitleOverlayState next);
    QCoro::Task<void> runSearch(quint64 gen, OnlineSubtitleQuery query);

    std::shared_ptr<SearchOnlineSubtitles> m_search;
    std::shared_ptr<DownloadOnlineSubtitle> m_download;
    SubtitleOverlayState m_state;
    std::optional<OnlineSubtitleQuery> m_lastQuery;
    quint64 m_generation = 0;
    bool m_closed = false;
};

}  // namespace brevlin
