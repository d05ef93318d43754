#pragma once
// The listener that the browser comes back to after Google sign-in: an HTTP/1.1 server on the
// loopback interface, bound on 127.0.0.1 and, where the host has IPv6, on ::1 at the same port,
// because the redirect URL names "localhost", which a browser may resolve to either.
//
// Only a GET of the redirect path with a "code" or an "error" query parameter counts. That path
// is a random secret of this attempt, so no other local process or web page can end or take the
// sign-in; any other request (another method, another path, the browser's icon request) gets 404
// and changes nothing. A request head over 16 KiB is dropped. The request that carried the
// code is held open until answer(): the browser says "signed in" only once the code has been
// exchanged. A request that carried an error is answered with the failure page at once.
//
// One listener per sign-in attempt; close() (also the destructor) stops listening and drops
// every open connection. UI thread only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin {

// How a wait ended: a code, a refusal with its message, the time limit, or the user's cancel.
struct LoopbackOutcome {
    enum Kind { code, refused, timedOut, cancelled } kind = timedOut;
    QString text;  // the code, or the refusal's message
};

class LoopbackRedirectServer : public QObject {
    Q_OBJECT
public:
    // The first port of `ports` on which 127.0.0.1 (and ::1 when the host has it) could be
    // bound; none when every port is taken.
    static std::unique_ptr<LoopbackRedirectServer> bind(const std::vector<quint16> &ports);
    ~LoopbackRedirectServer() override;

    quint16 port() const { return m_port; }
    // "http://localhost:<port>/<this attempt's secret>"
    QUrl redirectUrl() const;
    bool listensOnIpv6() const { return m_v6 && m_v6->isListening(); }

    QCoro::Task<LoopbackOutcome> waitForCode(std::chrono::milliseconds limit);
    // Answers the request that carried the code with the result page.
    void answer(bool success, const QString &message = {});
    // Ends the wait with `cancelled` and stops listening.
    void cancel();
    void close();

private:
    LoopbackRedirectServer() = default;
    void accept(QTcpServer *server);
    void onReadable(QTcpSocket *socket);
    void finish(LoopbackOutcome outcome);

    std::unique_ptr<QTcpServer> m_v4;
    std::unique_ptr<QTcpServer> m_v6;
    quint16 m_port = 0;
    QString m_path;  // "/" and the attempt's secret
    std::vector<QPointer<QTcpSocket>> m_sockets;
    QPointer<QTcpSocket> m_held;  // the request that carried the code
    std::optional<LoopbackOutcome> m_outcome;
    std::function<void()> m_wake;
};

// The result page's texts and markup.
QString htmlEscape(QString text);
QString loopbackResultPage(const QString &title, bool success, const QString &text);
// A complete HTTP answer with the result page: status 200, HTML in UTF-8, "cache-control: no-store".
QByteArray loopbackPageResponse(const QString &message, bool success);

}  // namespace brevlin
