#pragma once
// The page of "device-limit": why this device may not play, the user's active devices with when
// each was last seen, and a stop control per device that ends its session. It shows the state of
// the process-wide DeviceAccessController and starts it when nothing did before. It leaves once
// a blocked verdict gives way (a stop freed a place, or a sign-out reset it); on the desktop a
// refused stop shows "device_limit_too_soon" once per new retry time. The texts of a row are
// computed when the state arrives, not on a timer. UI thread only.

#include "app/core/Clock.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/ScreenController.h"
#include "app/identity/devices/DeviceAccessController.h"

#include <QVariantList>
#include <functional>

namespace brevlin {

// The label key of a session's platform (exact, case-sensitive comparisons).
QString devicePlatformLabelKey(const devices::DeviceSession &session);
// The icon of a session: it follows the platform only.
QString devicePlatformIcon(const devices::DeviceSession &session);
struct LastSeenText {
    QString key;
    std::optional<int64_t> n;
    bool operator==(const LastSeenText &) const = default;
};
LastSeenText deviceLastSeenText(const DateTime &lastSeenAt, const DateTime &now);
// "HH:mm" of a time in local time.
QString deviceTooSoonTime(const DateTime &until);

class DeviceLimitPage final : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    // [{deviceId, label, seen, icon, canStop, ending, enabled}], in the order of the verdict.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool supportEnabled READ supportEnabled NOTIFY flagsChanged)
public:
    using Localizer = std::function<QString(const QString &key, const QVariantMap &args)>;
    struct Deps {
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<AppRouter> router;
        std::shared_ptr<devices::DeviceAccessController> access;
        std::shared_ptr<ToastHost> toasts;
        Localizer localize;
        // Asked at each decision, so a configuration that changes while the page is open counts.
        std::function<bool()> supportEnabled = [] { return true; };
        bool tvVariant = false;
        std::shared_ptr<Clock> clock = systemClock();
    };
    explicit DeviceLimitPage(Deps deps);
    ~DeviceLimitPage() override;

    QVariantList rows() const { return m_rows; }
    bool supportEnabled() const { return m_deps.supportEnabled && m_deps.supportEnabled(); }

    Q_INVOKABLE void stopDevice(const QString &deviceId);
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void back();

    void onStart() override;
    void onDispose() override;

signals:
    void rowsChanged();
    // The remote feature flags may have changed.
    void flagsChanged();

private:
    void onState();
    void rebuildRows();
    QString text(const QString &key, const QVariantMap &args = {}) const;

    Deps m_deps;
    QVariantList m_rows;
    DeviceAccessStatus m_lastStatus = DeviceAccessStatus::unknown;
    std::optional<DateTime> m_lastTooSoon;
    QMetaObject::Connection m_connection;
    bool m_leaving = false;
};

}  // namespace brevlin
