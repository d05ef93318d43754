#pragma once
// One 127.0.0.1 port that a client can reach over https and over plain http, as a panel's port
// looks to an endpoint prober. The first byte of each connection tells the two apart (0x16 opens
// a TLS handshake). Plain connections are piped to a plain backend. TLS connections are refused
// (closed at once), left without an answer, or decrypted with a test certificate for 127.0.0.1
// and piped to a TLS backend; the certificate is made trusted for the whole test process on first
// use. The port logs the scheme of each connection and when it opened.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace brevlin::test {

class DualSchemePort : public QTcpServer {
public:
    enum class Tls { refuse, hang, serve };
    DualSchemePort(quint16 plainBackend, Tls tls, quint16 tlsBackend = 0);
    ~DualSchemePort() override;

    int openedCount(const QString &scheme) const;
    // Milliseconds from the port's creation to the first connection of `scheme`; -1 for none.
    qint64 firstOpenedMs(const QString &scheme) const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Opened {
        QString scheme;  // "https" or "http"
        qint64 atMs = 0;
    };
    void take(qintptr descriptor, bool tls);
    void pipe(QTcpSocket *client, quint16 backend);
    quint16 m_plainBackend, m_tlsBackend;
    Tls m_tls;
    QElapsedTimer m_clock;
    QList<Opened> m_opened;
    QList<int> m_silent;  // unanswered TLS connections, held until the port goes
};

}  // namespace brevlin::test
