/*
 * Keeps the session bus service in step with the last wish passed to setInhibited(). sync()
 * compares that wish with the cookie, whose presence means the screen saver is held off, and sends
 * at most one call at a time. When the answer arrives it compares again, so changes made in
 * between are caught up with.
 */
#include "app/player/ScreenSaverInhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brevlin {

namespace {
QDBusMessage screenSaverCall(const QString &method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}
}  // namespace

DbusScreenSaverInhibitor::DbusScreenSaverInhibitor(QString appName, QObject *parent)
    : QObject(parent), m_appName(std::move(appName)) {}

DbusScreenSaverInhibitor::~DbusScreenSaverInhibitor() {
    // The watcher belongs to this object and cannot report back any more, so the release is sent
    // without waiting for an answer.
    if (m_cookie) {
        auto msg = screenSaverCall(QStringLiteral("UnInhibit"));
        msg << *m_cookie;
        QDBusConnection::sessionBus().asyncCall(msg);
    }
}

void DbusScreenSaverInhibitor::setInhibited(bool inhibited) {
    m_wanted = inhibited;
    sync();
}

// One call at a time; the answer of each call decides whether another is needed.
void DbusScreenSaverInhibitor::sync() {
    auto bus = QDBusConnection::sessionBus();
    if (m_calling || !bus.isConnected() || m_wanted == m_cookie.has_value()) return;
    m_calling = true;
    QDBusMessage msg;
    if (m_wanted) {
        msg = screenSaverCall(QStringLiteral("Inhibit"));
        msg << m_appName << QStringLiteral("Playing video");
    } else {
        msg = screenSaverCall(QStringLiteral("UnInhibit"));
        msg << *m_cookie;
        // Dropped as the release is sent, without waiting for its result.
        m_cookie.reset();
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg), this);
    // m_wanted may change before the answer arrives, so the callback needs to know which call it
    // belongs to.
    const bool inhibiting = m_wanted;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, inhibiting](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_calling = false;
        if (inhibiting) {
            QDBusPendingReply<uint> reply = *w;
            // Returning without another sync() avoids an endless loop of failing calls; the next
            // setInhibited() tries again.
            if (reply.isError()) return;  // no service answers: stay quiet
            m_cookie = reply.value();
        }
        sync();
    });
}

}  // namespace brevlin
