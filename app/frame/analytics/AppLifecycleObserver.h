#pragma once
// Whether the program is in the foreground: true exactly while the lifecycle is resumed (the
// window is shown and not minimised; losing keyboard focus to another window keeps it). Starts
// true; listeners hear only real changes.

#include "app/frame/lifecycle/AppLifecycle.h"

#include <QObject>

namespace brevlin {

class AppLifecycleObserver : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool foreground READ foreground NOTIFY foregroundChanged)
public:
    bool foreground() const { return m_foreground; }
    // Joins the lifecycle notifications and takes the state known at that moment.
    void registerWith(AppLifecycle &lifecycle);

signals:
    void foregroundChanged(bool foreground);

private:
    void set(bool foreground);
    bool m_foreground = true;
    QMetaObject::Connection m_connection;
};

}  // namespace brevlin
