#pragma once
// The longest the calling thread's event loop went without turning while it was watched: on the
// UI thread, the longest frame the work would have held up.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace brevlin::bench {

class StallWatch {
public:
    StallWatch() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    double longestMs() {
        tick();
        return double(m_longest) / 1e6;
    }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
};

}  // namespace brevlin::bench
