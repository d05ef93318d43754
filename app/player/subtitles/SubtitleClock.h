#pragma once
// The online-subtitle overlay's media clock: it runs on its own between the engine's position
// reports and changes the shown cue within about a millisecond of its boundary. Between
// boundaries nothing runs; while paused no timer is pending.
//
// Threads: UI thread. Timers run on the injected Clock.

#include "app/core/Clock.h"
#include "app/player/subtitles/SubtitleCues.h"

#include <QObject>
#include <functional>
#include <memory>

namespace brevlin {

class SubtitleClock : public QObject {
    Q_OBJECT
public:
    explicit SubtitleClock(std::shared_ptr<Clock> clock, QObject *parent = nullptr);

    // A player state: the reported position and whether the media runs.
    void sync(int64_t position, bool playing, bool buffering);
    // The cues (active or not) and the delay changed.
    void setCues(std::vector<SubtitleCue> cues, bool active, int64_t delay);

    int64_t time() const;
    int shownIndex() const { return m_shown; }
    QString shownText() const;
    bool hasPendingTimer() const { return bool(m_timer); }

signals:
    void shownChanged();

private:
    void update();

    std::shared_ptr<Clock> m_clock;
    std::vector<SubtitleCue> m_cues;
    bool m_active = false;
    int64_t m_delay = 0;
    int64_t m_base = 0;
    int64_t m_startedAt = 0;
    bool m_running = false;
    int m_shown = -1;
    std::unique_ptr<TimerHandle> m_timer;
};

}  // namespace brevlin
