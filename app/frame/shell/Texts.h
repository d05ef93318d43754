#pragma once
// QML's helper for translated texts with named arguments:
//   Texts.fill(qsTr("app_gate_current_version"), { version: label })
// The key itself is looked up by qsTr (see LocaleRebuildScope); this only fills "{name}".

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

namespace brevlin {

class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString fill(const QString &text, const QVariantMap &args) const;
};

}  // namespace brevlin
