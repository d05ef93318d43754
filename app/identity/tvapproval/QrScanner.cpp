/*
 * Turns camera frames into QR texts. Frames of the attached sink are thinned out by time, turned
 * into images and passed to offer(), which decodes one at a time in a worker and emits detected
 * back on the scanner's side. The m_decoding flag ties the two halves together: it is set before
 * the worker starts and cleared once its result is back.
 */
#include "app/identity/tvapproval/QrScanner.h"

#include "app/core/Async.h"

#include <QDateTime>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <zbar.h>

namespace brevlin {

namespace {
// A few frames a second are plenty for a code held still in front of the camera.
constexpr qint64 kFrameIntervalMs = 200;
}  // namespace

QStringList decodeQrCodes(const QImage &image) {
    if (image.isNull()) return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // zbar wants the rows packed; a QImage pads each row to 4 bytes.
    QByteArray packed;
    packed.reserve(gray.width() * gray.height());
    // Copies only the visible width of each row: a picture 6 pixels wide has rows of 8 bytes, of
    // which 6 are taken.
    for (int y = 0; y < gray.height(); ++y) packed.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());

    zbar::zbar_image_scanner_t *scanner = zbar::zbar_image_scanner_create();
    // Order matters: first every symbol type is switched off, then QR alone is switched on.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t *frame = zbar::zbar_image_create();
    zbar::zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame, unsigned(gray.width()), unsigned(gray.height()));
    // With no cleanup handler zbar doesn't own the bytes, so packed must outlive frame.
    zbar::zbar_image_set_data(frame, packed.constData(), unsigned(packed.size()), nullptr);

    QStringList codes;
    if (zbar::zbar_scan_image(scanner, frame) > 0) {
        for (const zbar::zbar_symbol_t *s = zbar::zbar_image_first_symbol(frame); s; s = zbar::zbar_symbol_next(s))
            codes << QString::fromUtf8(zbar::zbar_symbol_get_data(s), int(zbar::zbar_symbol_get_data_length(s)));
    }
    zbar::zbar_image_destroy(frame);
    zbar::zbar_image_scanner_destroy(scanner);
    return codes;
}

bool hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

void QrScanner::attachVideoSink(QObject *sink) {
    // Drops the previous sink first; otherwise two sinks would feed the scanner at once.
    disconnect(m_frames);
    m_sink = sink;
    auto *videoSink = qobject_cast<QVideoSink *>(sink);
    if (!videoSink) return;
    m_frames = connect(videoSink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Tested before toImage, which is the costly part. After an offer at 1000 ms, a frame at
        // 1150 is dropped and one at 1200 passes.
        if (m_decoding || now - m_lastOfferMs < kFrameIntervalMs || !frame.isValid()) return;
        m_lastOfferMs = now;
        offer(frame.toImage());
    });
}

void QrScanner::offer(const QImage &frame) {
    if (m_decoding || frame.isNull()) return;
    m_decoding = true;
    QPointer self(this);
    // The lambda captures nothing and takes its values as parameters: those live in the coroutine,
    // while captures would die with the temporary lambda at the first suspension.
    [](QPointer<QrScanner> self, QImage image) -> QCoro::Task<void> {
        auto decode = [image] { return decodeQrCodes(image); };
        auto decoding = runInWorker(std::move(decode));
        const QStringList codes = co_await decoding;
        // The scanner may be destroyed while the worker still decodes; the result is then dropped.
        if (!self) co_return;
        self->m_decoding = false;
        if (!codes.isEmpty()) emit self->detected(codes);
    }(self, frame);
}

}  // namespace brevlin
