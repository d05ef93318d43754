#pragma once
// Reading QR codes for the TV sign-in approval. decodeQrCodes finds the codes in one picture
// (zbar); QrScanner is the camera behind the scanning step: it reads the frames a QML
// VideoOutput shows, decodes a few of them a second off the UI thread, and reports the raw texts
// of each detection. Without a camera (hasCamera false) the scanning step is not offered.
// UI thread only, apart from the decoding.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// The texts of the QR codes in the image, in zbar's order; empty when none could be read.
QStringList decodeQrCodes(const QImage &image);

class QrScanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the approval page")
public:
    using QObject::QObject;
    ~QrScanner() override = default;

    // Follows the frames of a QVideoSink (a VideoOutput's videoSink); none stops reading.
    Q_INVOKABLE virtual void attachVideoSink(QObject *sink);

signals:
    // One detection: the raw texts of the codes found in one frame.
    void detected(const QStringList &codes);

protected:
    // Decodes one frame unless a decode is still running.
    void offer(const QImage &frame);

private:
    QPointer<QObject> m_sink;
    QMetaObject::Connection m_frames;
    qint64 m_lastOfferMs = 0;
    bool m_decoding = false;
};

// Whether this computer has a camera the scanner can use.
bool hasCamera();

}  // namespace brevlin
