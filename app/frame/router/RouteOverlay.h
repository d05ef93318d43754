#pragma once
// What the program draws over every route, above the navigator and below the banners, dialogs
// and toasts: a QML component and the properties it is made with. The frame knows nothing of
// what it shows (the player's mini player); the composition root registers one in the service
// registry, and without one nothing is drawn there.
//
// Threads: UI thread. Lifetime: a registry singleton, for the process; it only names the
// component, whose objects QML makes and owns.

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class RouteOverlay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT)
public:
    RouteOverlay(QUrl source, QVariantMap properties) : m_source(std::move(source)), m_properties(std::move(properties)) {}

    const QUrl &source() const { return m_source; }
    const QVariantMap &properties() const { return m_properties; }

private:
    QUrl m_source;
    QVariantMap m_properties;
};

}  // namespace brevlin
