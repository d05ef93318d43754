#include "app/core/Background.h"

#include <QThreadPool>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace brevlin {

namespace {
Q_GLOBAL_STATIC(QThreadPool, lowered)
// Nice 10 weighs a tenth of the default: a UI or render thread that wakes while every core decodes
// takes one at once, and the decoding still has all the time drawing leaves.
constexpr int kBackgroundNice = 10;
}  // namespace

void lowerThisThreadForBackground() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // On Linux a nice value belongs to the thread, named by its own id.
    const id_t self = id_t(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && now < kBackgroundNice) setpriority(PRIO_PROCESS, self, kBackgroundNice);
#endif
}

QThreadPool *backgroundPool() { return lowered(); }

}  // namespace brevlin
