#pragma once
// The icons of the Material icon font (Debian's fonts-material-design-icons-iconfont) by name.
// QML draws an icon as the glyph in the font family "Material Icons": Icons.glyph("live_tv").

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace brevlin {

class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The glyph of a named icon; empty for a name the table lacks.
    Q_INVOKABLE static QString glyph(const QString &name);
};

}  // namespace brevlin
