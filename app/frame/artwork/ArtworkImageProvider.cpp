#include "app/frame/artwork/ArtworkImageProvider.h"

#include <QImage>
#include <QMetaObject>
#include <QMutex>

#include <memory>

namespace brevlin {

namespace {

class ArtworkResponse;

// Where the UI thread leaves a response's result. A response belongs to the image loader's
// thread, which may cancel and delete it at any moment, so the UI thread never touches it: it
// posts the result to the response while holding the box's lock, and a response empties its box
// under that lock before it goes. A post therefore never names a deleted response, and a post
// still queued when the response goes is dropped with it.
struct Mailbox {
    QMutex mutex;
    ArtworkResponse *response = nullptr;
};

class ArtworkResponse final : public QQuickImageResponse {
public:
    ArtworkResponse() : m_mailbox(std::make_shared<Mailbox>()) { m_mailbox->response = this; }
    ~ArtworkResponse() override {
        QMutexLocker lock(&m_mailbox->mutex);
        m_mailbox->response = nullptr;
    }
    std::shared_ptr<Mailbox> mailbox() const { return m_mailbox; }

    // Both are read on the loader's thread once finished() was emitted there.
    QQuickTextureFactory *textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(m_image); }
    QString errorString() const override { return m_error; }

    // On the response's own thread.
    void finish(QImage image, QString error) {
        m_image = std::move(image);
        m_error = std::move(error);
        emit finished();
    }

private:
    std::shared_ptr<Mailbox> m_mailbox;
    QImage m_image;
    QString m_error;
};

bool isGone(Mailbox &box) {
    QMutexLocker lock(&box.mutex);
    return box.response == nullptr;
}

void deliver(Mailbox &box, QImage image, QString error) {
    QMutexLocker lock(&box.mutex);
    ArtworkResponse *response = box.response;
    if (!response) return;
    QMetaObject::invokeMethod(
        response, [response, image = std::move(image), error = std::move(error)]() mutable { response->finish(std::move(image), std::move(error)); },
        Qt::QueuedConnection);
}

QCoro::Task<void> load(QPointer<ArtworkCache> cache, std::shared_ptr<Mailbox> box, QUrl url, QSize requested) {
    if (!cache) {
        deliver(*box, {}, QStringLiteral("No artwork cache"));
        co_return;
    }
    const Result<QByteArray> bytes = co_await cache->fetch(url);
    if (bytes.isFailure()) {
        deliver(*box, {}, bytes.failure().message);
        co_return;
    }
    if (isGone(*box)) co_return;  // the screen that asked went while the bytes came
    auto decode = [data = bytes.value(), requested] {
        QImage img;
        img.loadFromData(data);
        if (!img.isNull() && requested.isValid() && !requested.isEmpty())
            img = img.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return img;
    };
    auto decoding = runInWorker(std::move(decode));
    QImage image = co_await decoding;
    if (image.isNull()) deliver(*box, {}, QStringLiteral("Artwork could not be decoded"));
    else deliver(*box, std::move(image), {});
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
    std::shared_ptr<Mailbox> box = response->mailbox();
    if (!cache) {
        deliver(*box, {}, QStringLiteral("No artwork cache"));
        return response;
    }
    QMetaObject::invokeMethod(cache.data(), [cache, box, url, requestedSize] { load(cache, box, url, requestedSize); },
                              Qt::QueuedConnection);
    return response;
}

}  // namespace brevlin
