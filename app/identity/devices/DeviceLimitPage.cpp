/*
 * Turns the access controller's state into display rows and decides when the page should leave.
 * Each stateChanged runs onState(), which swaps the remembered status and retry time for the new
 * ones, rebuilds the rows, and then compares old with new to go back or show a toast. Stop
 * requests go to the controller, and their result returns through that same signal. m_leaving is
 * shared by back(), onDispose() and onState() so that the page pops once at most.
 */
#include "app/identity/devices/DeviceLimitPage.h"

#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"

namespace brevlin {

// A known os wins over the platform: "android" on a "tv" gets the Android label, though
// devicePlatformIcon() still picks the TV icon. An unknown os falls through to the platform, and
// mobile is the last resort.
QString devicePlatformLabelKey(const devices::DeviceSession &s) {
    const QString os = s.os.value_or(QString());
    if (os == QLatin1String("ios")) return QStringLiteral("device_limit_platform_ios");
    if (os == QLatin1String("android")) return QStringLiteral("device_limit_platform_android");
    if (os == QLatin1String("macos")) return QStringLiteral("device_limit_platform_macos");
    if (os == QLatin1String("windows")) return QStringLiteral("device_limit_platform_windows");
    if (s.platform == QLatin1String("tv")) return QStringLiteral("device_limit_platform_tv");
    if (s.platform == QLatin1String("desktop")) return QStringLiteral("device_limit_platform_desktop");
    return QStringLiteral("device_limit_platform_mobile");
}

QString devicePlatformIcon(const devices::DeviceSession &s) {
    if (s.platform == QLatin1String("tv")) return QStringLiteral("tv");
    if (s.platform == QLatin1String("desktop")) return QStringLiteral("desktop_windows");
    return QStringLiteral("smartphone");
}

LastSeenText deviceLastSeenText(const DateTime &lastSeenAt, const DateTime &now) {
    // The division drops the remainder: 59 s gives 0 and reads as "now", 90 s gives 1 minute, 150
    // minutes give 2 hours. A last-seen time ahead of the clock also reads as "now". Hours are not
    // turned into days.
    const int64_t minutes = lastSeenAt.microsTo(now) / (60 * DateTime::kMicrosPerSecond);
    if (minutes < 1) return {QStringLiteral("device_limit_seen_now"), std::nullopt};
    if (minutes < 60) return {QStringLiteral("device_limit_seen_minutes"), minutes};
    return {QStringLiteral("device_limit_seen_hours"), minutes / 60};
}

QString deviceTooSoonTime(const DateTime &until) {
    const DateTime local = until.toLocal();
    return QStringLiteral("%1:%2").arg(local.hour(), 2, 10, QLatin1Char('0')).arg(local.minute(), 2, 10, QLatin1Char('0'));
}

DeviceLimitPage::DeviceLimitPage(Deps deps) : ScreenController(deps.logger, deps.router), m_deps(std::move(deps)) {
    if (!m_deps.clock) m_deps.clock = systemClock();
    // The base holds the router without owning it; a strong copy here would keep router and
    // pages alive for ever.
    m_deps.router.reset();
    // Seeded from the current state because onState() reacts to changes. Left at unknown, a page
    // opened on a blocked verdict would miss the first change away from it; an unseeded retry time
    // would bring up a toast for an old refusal.
    m_lastStatus = m_deps.access->state().access.status;
    m_lastTooSoon = m_deps.access->state().tooSoonUntil;
    m_connection = connect(m_deps.access.get(), &devices::DeviceAccessController::stateChanged, this, &DeviceLimitPage::onState);
    rebuildRows();
}

DeviceLimitPage::~DeviceLimitPage() { disconnect(m_connection); }

QString DeviceLimitPage::text(const QString &key, const QVariantMap &args) const {
    return m_deps.localize ? m_deps.localize(key, args) : key;
}

void DeviceLimitPage::onStart() {
    ScreenController::onStart();
    // The app-wide provider's step: opening the screen starts the checks when nothing did.
    devices::startDetached(m_deps.access->start());
}

void DeviceLimitPage::onDispose() {
    m_leaving = true;
    disconnect(m_connection);
    ScreenController::onDispose();
}

void DeviceLimitPage::rebuildRows() {
    const auto &state = m_deps.access->state();
    const DateTime now = m_deps.clock->now();
    QVariantList rows;
    for (const auto &s : state.access.sessions) {
        const LastSeenText seen = deviceLastSeenText(s.lastSeenAt, now);
        QVariantMap args;
        if (seen.n) args.insert(QStringLiteral("n"), QString::number(*seen.n));
        const bool ending = state.endingDeviceId && *state.endingDeviceId == s.deviceId;
        // While one session is being ended, the stop controls of the other rows are disabled too;
        // "ending" marks just the row concerned.
        rows.append(QVariantMap{{QStringLiteral("deviceId"), s.deviceId},
                                {QStringLiteral("label"), text(devicePlatformLabelKey(s))},
                                {QStringLiteral("seen"), text(seen.key, args)},
                                {QStringLiteral("icon"), devicePlatformIcon(s)},
                                {QStringLiteral("canStop"), !s.deviceId.isEmpty()},
                                {QStringLiteral("ending"), ending},
                                {QStringLiteral("enabled"), !s.deviceId.isEmpty() && !state.endingDeviceId}});
    }
    m_rows = rows;
    emit rowsChanged();
}

void DeviceLimitPage::onState() {
    const auto &state = m_deps.access->state();
    // Both memories are updated before the early returns, so the next signal is compared with this
    // state and not an older one.
    const DeviceAccessStatus previous = std::exchange(m_lastStatus, state.access.status);
    const auto previousTooSoon = std::exchange(m_lastTooSoon, state.tooSoonUntil);
    rebuildRows();
    if (m_leaving) return;
    if (previous == DeviceAccessStatus::blocked && state.access.status != DeviceAccessStatus::blocked) {
        back();
        return;
    }
    // A repeated 14:30 stays silent, but 14:30 after the field was emptied shows the toast again.
    if (!m_deps.tvVariant && state.tooSoonUntil && state.tooSoonUntil != previousTooSoon && m_deps.toasts) {
        m_deps.toasts->showToast(buildToast(
            keyText(QStringLiteral("device_limit_too_soon"), {{QStringLiteral("time"), deviceTooSoonTime(*state.tooSoonUntil)}})));
    }
}

void DeviceLimitPage::stopDevice(const QString &deviceId) {
    // endSession() does not test for an empty id, so that test has to happen here.
    if (deviceId.isEmpty() || m_deps.access->state().endingDeviceId) return;
    devices::startDetached(m_deps.access->endSession(deviceId));
}

void DeviceLimitPage::openSupport() {
    if (supportEnabled()) openRoute(routes::supportTicketCreate);
}

void DeviceLimitPage::back() {
    // After a tap on back, a verdict change could otherwise pop the screen beneath as well.
    if (m_leaving) return;
    m_leaving = true;
    router().popIfPossible();
}

}  // namespace brevlin
