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
    // A dialog or toast text ({"key", "args"} or {"text"}): pass qsTr(text.key) as `translated`
    // so the binding follows the language.
    Q_INVOKABLE QString show(const QVariantMap &text, const QString &translated) const;
};

}  // namespace brevlin
