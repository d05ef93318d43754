/*
 * Measures how smoothly a window draws until a watched item appears and for a second after, prints
 * one line to stderr and closes the window. The swap handler runs directly on the swapping thread
 * and records times; the handler before each sync runs on the UI thread and searches the item
 * tree. They meet in one Frames object. If no watched item ever shows, nothing is printed and the
 * window stays open.
 */
#include "runner/FrameReport.h"

#include <QQuickItem>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace brevlin::runner {

namespace {

// A steady clock, so setting the system time cannot distort the gaps; the values have no meaning
// as dates.
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Visible, not faded out along its parents, with its centre on the window.
bool shown(const QQuickItem *item, const QQuickWindow *window) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(0, 0), window->size()).contains(centre)) return false;
    // isVisible() already reflects hidden parents, but opacity() is the item's own value: a child
    // at 1 under a parent at 0 is found only by this walk.
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (p->opacity() <= 0.01) return false;
    return true;
}

// Depth first, returning the first match. A hidden item ends its branch, while a named item that
// fails shown() still has its children searched.
QString shownName(QQuickItem *item, const QQuickWindow *window, const QStringList &names) {
    if (!item->isVisible()) return {};
    if (names.contains(item->objectName()) && shown(item, window)) return item->objectName();
    for (QQuickItem *c : item->childItems())
        if (QString n = shownName(c, window, names); !n.isEmpty()) return n;
    return {};
}

// `lock` guards the swaps, shownAt and name; `next` is atomic because it is also set outside the
// lock. A shownAt of 0 means not shown yet.
struct Frames {
    std::mutex lock;
    std::vector<qint64> swaps;    // frameSwapped, on the thread that swaps
    std::atomic<bool> next{false};  // the frame being made shows the watched item
    qint64 shownAt = 0;
    QString name;
};

// A gap belongs to the span in which it ends. With swaps at 10, 26 and 60 and the item shown at
// 26, the span up to 26 gives 16 and the one after it gives 34.
qint64 longestGap(const std::vector<qint64> &t, qint64 from, qint64 to) {
    qint64 longest = 0;
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i] > from && t[i] <= to) longest = std::max(longest, t[i] - t[i - 1]);
    return longest;
}

}  // namespace

void reportFramesUntilShown(QQuickWindow *window, QStringList watched) {
    auto *frames = new Frames;  // lives as long as the process: the render thread may still swap
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, frames] {
            // Taken before the lock, so waiting for it does not count as frame time.
            const qint64 t = nowNs();
            std::lock_guard hold(frames->lock);
            frames->swaps.push_back(t);
            // The flag is cleared and the time set under one hold of the lock, so the UI handler
            // cannot find both unset in between and start a second report.
            if (frames->next.exchange(false) && !frames->shownAt) frames->shownAt = t;
            // Keeps frames coming: an idle scene would stop swapping, and its pause would look
            // like a long gap. Queued because update() belongs on the UI thread.
            QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // On the UI thread before each frame's sync: what this frame will show.
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [window, frames, watched] {
        {
            // Released before the tree search, so a long walk does not hold up the swapping
            // thread.
            std::lock_guard hold(frames->lock);
            if (frames->shownAt || frames->next) return;
        }
        const QString name = shownName(window->contentItem(), window, watched);
        if (name.isEmpty()) return;
        {
            std::lock_guard hold(frames->lock);
            frames->name = name;
        }
        frames->next = true;
        // The report a second after the frame that showed it.
        QTimer::singleShot(1000, window, [window, frames] {
            std::lock_guard hold(frames->lock);
            const auto &t = frames->swaps;
            std::fprintf(stderr,
                         "brevlin: frames %zu, first at %lld, %s shown at %lld, longest gap %.1f ms before, %.1f ms in the"
                         " second after\n",
                         t.size(), (long long)(t.empty() ? 0 : t.front()), qPrintable(frames->name),
                         (long long)frames->shownAt, longestGap(t, 0, frames->shownAt) / 1e6,
                         longestGap(t, frames->shownAt, frames->shownAt + 1'000'000'000) / 1e6);
            std::fflush(stderr);
            QTimer::singleShot(500, window, &QQuickWindow::close);
        });
    });
    // Requests the first frame; after that each swap requests the next.
    window->update();
}

}  // namespace brevlin::runner
