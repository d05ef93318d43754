// The main of every test binary: GoogleTest inside a QGuiApplication (offscreen by default),
// so coroutines, timers, sockets and QML can run.
#include "app/core/AppLogger.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>

// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs in this process's
// memory until it execs. ThreadSanitizer's clone hook readies the child for life after a fork of
// a threaded process (no more checks on the forking thread, the process marked as forked), and in
// shared memory it does that to the parent: the checks stop and its next new thread ends the
// process. Without the two flags the child runs in a copy of its own, as Qt's children do where
// vfork is not to be had, and the hook changes the child alone.
extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) {
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto hooked = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD)) flags &= ~(CLONE_VM | CLONE_VFORK);
    return hooked(fn, stack, flags, arg, parentTid, tls, childTid);
}
#endif

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    brevlin::AppLogger::setStderrEcho(qEnvironmentVariableIsSet("BREVLIN_TEST_LOG"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Connections the last test left closing finish, and what it handed to deleteLater goes,
    // before LeakSanitizer looks at what is left.
    QEventLoop settle;
    QTimer::singleShot(50, &settle, &QEventLoop::quit);
    settle.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
