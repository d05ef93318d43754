/*
 * Listens on a local port, tells TLS from plain connections, and relays their bytes to a backend
 * port. A descriptor goes from incomingConnection to take, which logs it and then refuses, holds
 * or wraps it, and from there to pipe, which joins the client to a second socket. All of this runs
 * on signals, so the port's thread needs a running event loop.
 */
#include "tests/support/xtream/DualSchemePort.h"

#include "tests/support/xtream/FakePanel.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace brevlin::test {

namespace {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

const TestCertificate &testCertificate() {
    static const TestCertificate made = [] {
        TestCertificate c{QSslCertificate(FakePanel::fixture(QStringLiteral("tls_cert.pem"))),
                          QSslKey(FakePanel::fixture(QStringLiteral("tls_key.pem")), QSsl::Ec)};
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(c.certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        return c;
    }();
    return made;
}

}  // namespace

DualSchemePort::DualSchemePort(quint16 plainBackend, Tls tls, quint16 tlsBackend)
    : m_plainBackend(plainBackend), m_tlsBackend(tlsBackend), m_tls(tls) {
    // Called for its side effect: a changed default configuration reaches only new TLS
    // connections, so the certificate must be in it before a client connects.
    testCertificate();
    m_clock.start();
    listen(QHostAddress::LocalHost, 0);
}

DualSchemePort::~DualSchemePort() {
    // No socket object owns these descriptors, so they are closed by hand.
    for (int fd : m_silent) ::close(fd);
}

int DualSchemePort::openedCount(const QString &scheme) const {
    return int(std::count_if(m_opened.begin(), m_opened.end(), [&](const Opened &o) { return o.scheme == scheme; }));
}

qint64 DualSchemePort::firstOpenedMs(const QString &scheme) const {
    for (const Opened &o : m_opened)
        if (o.scheme == scheme) return o.atMs;
    return -1;
}

void DualSchemePort::incomingConnection(qintptr descriptor) {
    // Peek without reading, so the socket that takes the descriptor still sees the first byte.
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, descriptor] {
        // The peeked byte stays in the socket, so an enabled notifier would fire again before
        // deleteLater takes effect in the event loop.
        notifier->setEnabled(false);
        notifier->deleteLater();
        char first = 0;
        // 0 means the client closed without sending anything, and a negative result is an error;
        // neither is logged as opened.
        if (::recv(int(descriptor), &first, 1, MSG_PEEK) <= 0) {
            ::close(int(descriptor));
            return;
        }
        take(descriptor, first == 0x16);
    });
}

void DualSchemePort::take(qintptr descriptor, bool tls) {
    m_opened.append({tls ? QStringLiteral("https") : QStringLiteral("http"), m_clock.elapsed()});
    if (tls && m_tls == Tls::refuse) {
        ::close(int(descriptor));
        return;
    }
    if (tls && m_tls == Tls::hang) {
        m_silent.append(int(descriptor));
        return;
    }
    QTcpSocket *client = tls ? new QSslSocket(this) : new QTcpSocket(this);
    client->setSocketDescriptor(descriptor);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    if (tls) {
        auto *secure = static_cast<QSslSocket *>(client);
        secure->setLocalCertificate(testCertificate().certificate);
        secure->setPrivateKey(testCertificate().key);
        secure->startServerEncryption();
    }
    pipe(client, tls ? m_tlsBackend : m_plainBackend);
}

void DualSchemePort::pipe(QTcpSocket *client, quint16 backend) {
    // As a child of the client, the backend socket goes when the client is deleted after its
    // disconnect.
    auto *up = new QTcpSocket(client);
    up->connectToHost(QHostAddress::LocalHost, backend);
    auto forward = [client, up] { up->write(client->readAll()); };
    connect(client, &QIODevice::readyRead, up, forward);
    connect(up, &QIODevice::readyRead, client, [client, up] { client->write(up->readAll()); });
    connect(up, &QTcpSocket::disconnected, client, [client, up] {
        // Bytes left from the backend are passed on first; disconnectFromHost then waits until
        // pending data is written before it closes.
        client->write(up->readAll());
        client->disconnectFromHost();
    });
    // Bytes that arrived before the connections above were made may raise no further readyRead, so
    // they are forwarded here.
    if (client->bytesAvailable() > 0) forward();
}

}  // namespace brevlin::test
