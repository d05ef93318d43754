/*
 * Accepts connections on the loopback address, gathers each request until head and body are
 * complete, records it and asks the handler for a reply. sendReply then writes that reply in the
 * way its fields ask for. All of it is driven by socket signals, so the thread's event loop must
 * run for anything to be answered. With an upgrade handler set, WebSocket requests leave this path
 * before a byte is consumed.
 */
#include "tests/support/LocalHttpServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

namespace brevlin::test {

QByteArray HttpRequestSeen::header(const QByteArray &name) const {
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

LocalHttpServer::LocalHttpServer(Handler handler)
    : m_server(std::make_unique<QTcpServer>()), m_scheme(QStringLiteral("http")), m_handler(std::move(handler)) {
    m_server->listen(QHostAddress::LocalHost, 0);
    // Port 0 let the system choose; the choice is kept because resume needs it after the server
    // has closed.
    m_port = m_server->serverPort();
    connect(m_server.get(), &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
}

LocalHttpServer::LocalHttpServer(const QSslConfiguration &tls, Handler handler) : m_scheme(QStringLiteral("https")), m_handler(std::move(handler)) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A TLS connection is pending only once its handshake is done.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::onConnection);
    m_server = std::move(server);
    m_server->listen(QHostAddress::LocalHost, 0);
    m_port = m_server->serverPort();
}

bool LocalHttpServer::resume() { return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, m_port); }

LocalHttpServer::~LocalHttpServer() { m_server->close(); }

QUrl LocalHttpServer::url(const QString &pathAndQuery) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_scheme).arg(port()).arg(pathAndQuery));
}

namespace {

const char *reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A delayed reply may find its socket already deleted; the QPointer is null then and nothing is
// sent.
void sendReply(QPointer<QTcpSocket> socket, const HttpReply &reply) {
    if (!socket) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto &[k, v] : reply.headers) {
        head += k + ": " + v + "\r\n";
        if (k.compare("Content-Length", Qt::CaseInsensitive) == 0) hasLength = true;
    }
    // A Content-Length given by the handler is sent as it stands, even if it differs from the
    // body's size.
    if (!hasLength && !reply.omitLength) head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The head still announces the full length, so with a 100-byte body and a value of 10 the
    // client sees a body cut short. The pause lets the flushed bytes leave before abort, which
    // discards unsent data. Zero drops the connection right after the head.
    if (reply.dropAfterBytes >= 0) {
        socket->write(reply.body.left(reply.dropAfterBytes));
        socket->flush();
        QTimer::singleShot(20, socket, [socket] {
            if (socket) socket->abort();
        });
        return;
    }
    if (reply.slowBody) {
        // Sends 16 bytes every 50 ms: a 40-byte body goes out as 16, 16 and 8, and the last piece
        // closes the connection. The timer is the socket's child, so it ends with it.
        auto offset = std::make_shared<qsizetype>(0);
        auto timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, offset, body = reply.body] {
            if (!socket) return;
            const auto n = std::min<qsizetype>(16, body.size() - *offset);
            socket->write(body.mid(*offset, n));
            *offset += n;
            if (*offset >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(50);
        return;
    }
    socket->write(reply.body);
    // Closes only after the pending bytes are written, unlike abort.
    socket->disconnectFromHost();
}

}  // namespace

void LocalHttpServer::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *raw = m_server->nextPendingConnection()) {
        QPointer<QTcpSocket> socket(raw);
        connect(raw, &QTcpSocket::disconnected, raw, &QObject::deleteLater);
        // Each connection has its own buffer, kept alive by the lambda, as a request may arrive
        // over several readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(raw, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            if (!socket) return;
            if (m_upgrade && buffer->isEmpty()) {
                // Peeking leaves the bytes in the socket for the upgrade handler, which has to
                // read the handshake itself.
                const QByteArray head = socket->peek(socket->bytesAvailable());
                if (head.indexOf("\r\n\r\n") < 0) return;  // wait for the whole head
                if (head.toLower().contains("upgrade: websocket")) {
                    // Drops this lambda and the deleteLater connection before the handover, so the
                    // receiver decides the socket's lifetime.
                    socket->disconnect();
                    m_upgrade(socket.data());
                    return;
                }
            }
            *buffer += socket->readAll();
            const auto headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            HttpRequestSeen req;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            qint64 length = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const auto colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray k = line.left(colon).trimmed(), v = line.mid(colon + 1).trimmed();
                req.headers.append({k, v});
                if (k.compare("Content-Length", Qt::CaseInsensitive) == 0) length = v.toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n": with the head ending at 50 and a length of 10,
            // 64 bytes are needed. Without a Content-Length the body counts as empty.
            if (buffer->size() < headerEnd + 4 + length) return;
            req.body = buffer->mid(headerEnd + 4, length);
            req.url = url(QString::fromLatin1(req.target));
            // Static, so every server in the process shares one time base and their receivedAt
            // values can be compared.
            static const QElapsedTimer since = [] {
                QElapsedTimer t;
                t.start();
                return t;
            }();
            req.receivedAt = since.elapsed();
            buffer->clear();
            // Recorded before the handler runs, so requests that hang or are answered late are
            // counted too.
            m_requests.append(req);
            const HttpReply reply = m_handler ? m_handler(req) : HttpReply::text("", "text/plain", 404);
            if (reply.hang) return;
            if (reply.delayMs > 0)
                QTimer::singleShot(reply.delayMs, socket, [socket, reply] { sendReply(socket, reply); });
            else
                sendReply(socket, reply);
        });
    }
}

}  // namespace brevlin::test
