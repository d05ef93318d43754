/*
 * Listens on the loopback addresses for the one browser redirect that ends a sign-in, and answers
 * the browser with a small result page. bind() opens the port and picks a secret path,
 * waitForCode() suspends until an outcome exists, and onReadable() produces that outcome from a
 * matching request. The first outcome wins, whether it is a code, a refusal or a cancel. A request
 * with a code is held open until answer() reports how the exchange went, whereas a refusal is
 * answered at once.
 */
#include "app/identity/auth/LoopbackRedirectServer.h"

#include "app/core/Async.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace brevlin {

namespace {
// Limits what one connection can make the listener buffer while the end of its headers is missing.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

// Writes the answer and lets the connection finish sending it on its own, after the listener has
// gone too.
void respond(QTcpSocket *socket, const QByteArray &bytes) {
    // Without a parent the socket survives the listener, and close() no longer aborts it. Its
    // disconnected signal still deletes it.
    socket->setParent(nullptr);
    socket->write(bytes);
    // Closes only after the pending bytes are written; abort() would cut the page off.
    socket->disconnectFromHost();
}

// 128 bits from the system's secure source, as hexadecimal: the path only this attempt's browser
// is sent to.
QString attemptSecret() {
    quint32 words[4];
    // Four 32-bit words are 16 bytes, which become 32 hexadecimal digits.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

const QByteArray kNotFound = "HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";

const char kBrandMark[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'><path d='M26 20 72 50 26 80' fill='none' "
    "stroke='#F2660B' stroke-width='22' stroke-linecap='round' stroke-linejoin='round'/></svg>";

// The circle and the mark are filled in separately, because each has its own %1. A tick marks
// success and a cross failure.
QString statusIcon(bool success) {
    const QString colour = success ? QStringLiteral("#3FB950") : QStringLiteral("#E5534B");
    const QString mark = success ? QStringLiteral("<path d=\"M15 28 24 37 41 19\" fill=\"none\" stroke=\"%1\" stroke-width=\"4\" "
                                                  "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>")
                                 : QStringLiteral("<path d=\"M19 19 37 37 M37 19 19 37\" fill=\"none\" stroke=\"%1\" "
                                                  "stroke-width=\"4\" stroke-linecap=\"round\"/>");
    return QStringLiteral("<svg width=\"56\" height=\"56\" viewBox=\"0 0 56 56\" aria-hidden=\"true\">"
                          "<circle cx=\"28\" cy=\"28\" r=\"26\" fill=\"%1\" fill-opacity=\"0.12\" stroke=\"%1\" "
                          "stroke-width=\"2\"/>")
               .arg(colour) +
           mark.arg(colour) + QStringLiteral("</svg>");
}
}  // namespace

QString htmlEscape(QString text) {
    // The ampersand must go first, otherwise the entities added below would be escaped again: "<"
    // would end as "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return text;
}

QString loopbackResultPage(const QString &title, bool success, const QString &text) {
    const QString mark = QString::fromLatin1(kBrandMark);
    const QString icon = QStringLiteral("data:image/svg+xml,") + QString::fromLatin1(QUrl::toPercentEncoding(mark));
    // All five values go through one arg() call, which does not search inserted text for
    // placeholders. Chained calls would break, because the percent-encoded icon contains sequences
    // such as "%3C" and the message may contain a percent sign too.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<meta name=\"color-scheme\" content=\"dark\">"
               "<title>%1 &middot; Brevlin</title><link rel=\"icon\" href=\"%2\">"
               "<link rel=\"stylesheet\" href=\"https://fonts.googleapis.com/css2?family=Sora:wght@400;600;700&display=swap\">"
               "<style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
               "background:#1A1A1D;color:#EDEDED;font-family:Sora,system-ui,-apple-system,'Segoe UI',Roboto,sans-serif}"
               ".card{max-width:400px;margin:24px;padding:32px;background:#242428;border:1px solid #33333A;"
               "border-radius:18px;animation:rise .35s ease-out}p{color:#A0A0A6}"
               ".brand{display:flex;align-items:center;gap:8px;font-weight:700;margin-bottom:24px}"
               "@keyframes rise{from{opacity:0;transform:translateY(12px)}to{opacity:1;transform:none}}"
               "@media (prefers-reduced-motion:reduce){.card{animation:none}}</style></head>"
               "<body><main class=\"card\"><div class=\"brand\"><svg width=\"22\" height=\"22\" viewBox=\"0 0 100 100\">"
               "<path d=\"M26 20 72 50 26 80\" fill=\"none\" stroke=\"#F2660B\" stroke-width=\"22\" "
               "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>Brevlin</div>%3<h1>%4</h1><p>%5</p></main>"
               "</body></html>\n")
        .arg(htmlEscape(title), icon.toHtmlEscaped(), statusIcon(success), htmlEscape(title), htmlEscape(text));
}

// On success the message is ignored; on failure a blank one is replaced by a default text. The
// HTTP status is 200 in both cases, since the page itself tells the result.
QByteArray loopbackPageResponse(const QString &message, bool success) {
    const QString trimmed = message.trimmed();
    const QString shown = success ? QStringLiteral("You can close this tab and head back to Brevlin.")
                          : trimmed.isEmpty()
                              ? QStringLiteral("Something interrupted the sign-in. Return to the app and try again.")
                              : trimmed;
    const QString title = success ? QStringLiteral("You're signed in") : QStringLiteral("Sign-in didn't finish");
    // Encoded before its size is taken, because content-length counts bytes: an "é" is one
    // character but two bytes in UTF-8.
    const QByteArray body = loopbackResultPage(title, success, shown).toUtf8();
    return "HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=utf-8\r\ncache-control: no-store\r\ncontent-length: " +
           QByteArray::number(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
}

std::unique_ptr<LoopbackRedirectServer> LoopbackRedirectServer::bind(const std::vector<quint16> &ports) {
    for (quint16 port : ports) {
        auto v4 = std::make_unique<QTcpServer>();
        if (!v4->listen(QHostAddress::LocalHost, port)) continue;
        auto v6 = std::make_unique<QTcpServer>();
        if (!v6->listen(QHostAddress::LocalHostIPv6, port)) {
            // A host without IPv6 keeps the IPv4 listener; a port taken on ::1 is taken.
            if (v6->serverError() == QAbstractSocket::AddressInUseError) continue;
            v6.reset();
        }
        std::unique_ptr<LoopbackRedirectServer> server(new LoopbackRedirectServer());
        server->m_port = port;
        server->m_path = QLatin1Char('/') + attemptSecret();
        server->m_v4 = std::move(v4);
        server->m_v6 = std::move(v6);
        // The listener object is the connection's context, so the captured raw pointer is not used
        // after it is destroyed.
        for (QTcpServer *s : {server->m_v4.get(), server->m_v6.get()})
            if (s) QObject::connect(s, &QTcpServer::newConnection, server.get(), [raw = server.get(), s] { raw->accept(s); });
        return server;
    }
    return nullptr;
}

LoopbackRedirectServer::~LoopbackRedirectServer() { close(); }

QUrl LoopbackRedirectServer::redirectUrl() const {
    return QUrl(QStringLiteral("http://localhost:%1%2").arg(m_port).arg(m_path));
}

void LoopbackRedirectServer::accept(QTcpServer *server) {
    // One signal may find several connections waiting, so the queue is emptied.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // Taken over from the QTcpServer. From here on, having this parent marks a socket as
        // unanswered, which close() relies on.
        socket->setParent(this);
        m_sockets.emplace_back(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // The socket is its own context here, so it is still deleted after the listener has gone.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Collects the request head across reads, then decides once. Only a GET for the secret path with a
// code or an error counts; a favicon request, for instance, gets a 404 and the wait goes on.
void LoopbackRedirectServer::onReadable(QTcpSocket *socket) {
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    // However the head arrives, in one read or many, it never grows past the cap.
    if ((end < 0 ? head.size() : end + 4) > kMaxRequestHead) {
        socket->abort();
        return;
    }
    if (end < 0) {
        // The partial head is kept on the socket itself, so parallel connections do not mix their
        // bytes.
        socket->setProperty("head", head);
        return;
    }
    // The head is complete, so later bytes must not run this again for an answered or held socket.
    // Only this object's connection is cut; the deletion on disconnect stays.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // A request line has three parts, as in "GET /path?code=abc HTTP/1.1". Anything else gives an
    // empty URL and is refused below.
    const QUrl target = requestLine.size() == 3 ? QUrl(QString::fromLatin1(requestLine[1])) : QUrl();
    const QUrlQuery query(target);
    const bool isRedirect = requestLine.size() == 3 && requestLine[0] == "GET" && target.path() == m_path;
    const bool hasCode = query.hasQueryItem(QStringLiteral("code"));
    const bool hasError = query.hasQueryItem(QStringLiteral("error"));
    // With an outcome already set, a reloaded or repeated redirect gets a 404 and cannot replace
    // it.
    if (!isRedirect || (!hasCode && !hasError) || m_outcome) {
        respond(socket, kNotFound);
        return;
    }
    // Tested before the error, so a request with both counts as a code.
    if (hasCode) {
        // Kept before finish(), because finish() wakes the waiting sign-in, which will answer
        // through this socket.
        m_held = socket;
        finish({LoopbackOutcome::code, query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)});
        return;
    }
    QString message = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    // The readable description is preferred, with the short error code as the fallback.
    if (message.isEmpty()) message = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    respond(socket, loopbackPageResponse(message, false));
    finish({LoopbackOutcome::refused, message.isEmpty() ? QStringLiteral("Sign in was cancelled.") : message});
}

void LoopbackRedirectServer::finish(LoopbackOutcome outcome) {
    // Keeps the first outcome, so a cancel after the code has arrived changes nothing.
    if (m_outcome) return;
    m_outcome = std::move(outcome);
    if (m_wake) m_wake();
}

// Waits for finish() or the time limit, whichever comes first. The timer sets no outcome, so an
// empty one after the wait means the time ran out.
QCoro::Task<LoopbackOutcome> LoopbackRedirectServer::waitForCode(std::chrono::milliseconds limit) {
    Completion done;
    m_wake = [done]() mutable { done.complete(); };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [done]() mutable { done.complete(); });
    timer.start(limit);
    // A cancel or redirect may have come before the wait began; nothing would wake it then, so the
    // stored outcome is used directly.
    if (!m_outcome) co_await done;
    // The callback belongs to this wait only, so a later finish() must not call it.
    m_wake = nullptr;
    if (!m_outcome) co_return LoopbackOutcome{LoopbackOutcome::timedOut, {}};
    co_return *m_outcome;
}

void LoopbackRedirectServer::answer(bool success, const QString &message) {
    // Without a held request there is nobody to answer, for example after a refusal, and a second
    // call does nothing.
    if (!m_held) return;
    respond(m_held, loopbackPageResponse(message, success));
    m_held = nullptr;
}

void LoopbackRedirectServer::cancel() {
    finish({LoopbackOutcome::cancelled, {}});
    close();
}

void LoopbackRedirectServer::close() {
    if (m_v4) m_v4->close();
    if (m_v6) m_v6->close();
    // Sockets passed to respond() have lost this parent and may finish sending; a request still
    // being read or held is cut off.
    for (auto &s : m_sockets)
        if (s && s->parent() == this) s->abort();
    m_sockets.clear();
}

}  // namespace brevlin
