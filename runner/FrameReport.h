#pragma once
// Test hook for the cold-start benchmark: while set, the window draws frame after frame (as an
// animation would), so a gap between two frames is a time the UI thread held them up. It reports
// when the first item named in `watched` (object names) is shown, the longest frame gap up to then
// and in the second after it, and closes the window half a second after the report, so a caller
// can read the process's memory on that screen first. Times are CLOCK_MONOTONIC nanoseconds.

#include <QQuickWindow>
#include <QStringList>

namespace brevlin::runner {

void reportFramesUntilShown(QQuickWindow *window, QStringList watched);

}  // namespace brevlin::runner
