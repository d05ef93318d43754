#pragma once
// Holds the desktop's screen saver off through org.freedesktop.ScreenSaver's Inhibit and
// UnInhibit calls, asynchronously; without a session bus or the service it does nothing.

#include "app/player/PlayerServices.h"

#include <QObject>
#include <optional>

namespace brevlin {

class DbusScreenSaverInhibitor final : public QObject, public ScreenSaverInhibitor {
    Q_OBJECT
public:
    explicit DbusScreenSaverInhibitor(QString appName, QObject *parent = nullptr);
    ~DbusScreenSaverInhibitor() override;
    void setInhibited(bool inhibited) override;

private:
    void sync();
    QString m_appName;
    bool m_wanted = false;
    bool m_calling = false;
    std::optional<uint> m_cookie;
};

}  // namespace brevlin
