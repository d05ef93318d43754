#include "app/frame/artwork/ArtworkImageProvider.h"

#include <QImage>
#include <QMetaObject>
#include <QMutex>

namespace brevlin {

namespace {

class ArtworkResponse final : public QQuickImageResponse {
public:
    QQuickTextureFactory *textureFactory() const override {
        QMutexLocker lock(&m_mutex);
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }
    void finish(QImage image, QString error) {
        {
            QMutexLocker lock(&m_mutex);
            m_image = std::move(image);
            m_error = std::move(error);
        }
        emit finished();
    }

private:
    mutable QMutex m_mutex;
    QImage m_image;
    QString m_error;
};

QCoro::Task<void> load(QPointer<ArtworkCache> cache, QPointer<ArtworkResponse> response, QUrl url, QSize requested) {
    if (!cache) {
        if (response) response->finish({}, QStringLiteral("No artwork cache"));
        co_return;
    }
    const Result<QByteArray> bytes = co_await cache->fetch(url);
    if (!response) co_return;
    if (bytes.isFailure()) {
        response->finish({}, bytes.failure().message);
        co_return;
    }
    const QByteArray data = bytes.value();
    QImage image = co_await runInWorker([data, requested] {
        QImage img;
        img.loadFromData(data);
        if (!img.isNull() && requested.isValid() && !requested.isEmpty())
            img = img.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return img;
    });
    if (!response) co_return;
    if (image.isNull()) response->finish({}, QStringLiteral("Artwork could not be decoded"));
    else response->finish(std::move(image), {});
}

}  // namespace

QUrl artworkImageSource(const QString &url) {
    const QUrl parsed(url);
    if (!isHttpUrl(parsed)) return {};
    return QUrl(QStringLiteral("image://%1/%2").arg(QLatin1String(ArtworkImageProvider::kId),
                                                     QString::fromLatin1(QUrl::toPercentEncoding(url))));
}

QQuickImageResponse *ArtworkImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize) {
    auto *response = new ArtworkResponse;
    const QUrl url(QUrl::fromPercentEncoding(id.toLatin1()));
    QPointer<ArtworkCache> cache = m_cache;
    QPointer<ArtworkResponse> guard(response);
    if (!cache) {
        response->finish({}, QStringLiteral("No artwork cache"));
        return response;
    }
    QMetaObject::invokeMethod(cache.data(), [cache, guard, url, requestedSize] { load(cache, guard, url, requestedSize); },
                              Qt::QueuedConnection);
    return response;
}

}  // namespace brevlin
