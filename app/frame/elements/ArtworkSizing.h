#pragma once
// The decisions behind every remote image: the decode width (twice the laid-out width, 32 to
// 2048 pixels, so large posters are never decoded at full size) and the chain of URLs tried in
// turn before the icon box shows.

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace brevlin {

// None for an infinite, not-a-number, zero or negative width.
std::optional<int> decodeWidthFor(double width);
// The image URL, then the alternative when it is present and differs; the alternative alone
// when there is no image URL; nothing when neither is present (an empty text is absent).
QStringList artworkChain(const QString &imageUrl, const QString &alternativeUrl);

class ArtworkSizing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // 0 stands for none (QML's "no source size").
    Q_INVOKABLE static int decodeWidth(double width) { return decodeWidthFor(width).value_or(0); }
    Q_INVOKABLE static QStringList chain(const QString &imageUrl, const QString &alternativeUrl) {
        return artworkChain(imageUrl, alternativeUrl);
    }
};

}  // namespace brevlin
