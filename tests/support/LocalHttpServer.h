#pragma once
// A small scripted HTTP/1.1 server on 127.0.0.1 for tests: each request goes to a handler that
// returns a reply, which can also be delayed, hang forever, or drop the connection after part
// of the body. One request per connection (the server closes after answering). Given a TLS
// configuration it speaks https instead (see TestTls.h for a certificate clients can trust).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

namespace brevlin::test {

struct HttpRequestSeen {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QUrl url;           // http://127.0.0.1:<port><target>
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 receivedAt = 0;  // milliseconds on a monotonic clock, when the request was complete
    QByteArray header(const QByteArray &name) const;
    QString path() const { return url.path(); }
    QString query(const QString &name) const { return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded); }
};

struct HttpReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool hang = false;            // never answer
    qint64 dropAfterBytes = -1;   // close after this many body bytes
    bool slowBody = false;        // send the body in small pieces over time
    bool omitLength = false;      // no Content-Length: the body ends when the connection closes

    static HttpReply text(QByteArray body, QByteArray contentType = "text/plain; charset=utf-8", int status = 200) {
        HttpReply r;
        r.status = status;
        r.body = std::move(body);
        r.headers.append({"Content-Type", std::move(contentType)});
        return r;
    }
    static HttpReply json(QByteArray body, int status = 200) { return text(std::move(body), "application/json", status); }
    static HttpReply redirect(QByteArray location, int status = 302) {
        HttpReply r;
        r.status = status;
        r.headers.append({"Location", std::move(location)});
        return r;
    }
};

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequestSeen &)>;
    explicit LocalHttpServer(Handler handler = {});
    explicit LocalHttpServer(const QSslConfiguration &tls, Handler handler = {});
    ~LocalHttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Hands a connection whose request asks for "Upgrade: websocket" to `handler` with its bytes
    // unread (for a QWebSocketServer::handleConnection on the same port). The server lets go of
    // the socket.
    void setUpgradeHandler(std::function<void(QTcpSocket *)> handler) { m_upgrade = std::move(handler); }
    quint16 port() const { return m_port; }
    // A stopped server refuses connections, as a machine that is down does; resumed, it listens
    // on the same port again.
    void stop() { m_server->close(); }
    bool resume();
    QUrl url(const QString &pathAndQuery = "/") const;
    const QList<HttpRequestSeen> &requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();
    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme;
    quint16 m_port = 0;
    Handler m_handler;
    std::function<void(QTcpSocket *)> m_upgrade;
    QList<HttpRequestSeen> m_requests;
};

}  // namespace brevlin::test
