#pragma once
// Serves the artwork cache to QML as "image://artwork/<percent-encoded URL>". Requests come from
// the image loader's thread; each is handed to the UI thread, fetched through the cache, decoded
// on a worker, and its result posted back to the loader's thread, which alone touches the
// response. A failed fetch or an undecodable body ends the response with an error.

#include "app/frame/artwork/ArtworkCache.h"

#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class ArtworkImageProvider final : public QQuickAsyncImageProvider {
public:
    static constexpr const char *kId = "artwork";
    explicit ArtworkImageProvider(ArtworkCache *cache) : m_cache(cache) {}
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QPointer<ArtworkCache> m_cache;
};

// The image source of a remote artwork URL; empty for anything but http and https.
QUrl artworkImageSource(const QString &url);

// QML's door to artworkImageSource: ArtworkSource.of(url).
class ArtworkSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE QUrl of(const QString &url) const { return artworkImageSource(url); }
};

}  // namespace brevlin
