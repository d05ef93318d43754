#include "app/core/net/Http.h"
#include "tests/support/Coro.h"
#include "tests/support/LocalHttpServer.h"

#include <QSslServer>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

class HttpTest : public ::testing::Test {
protected:
    HttpClient client;
    LocalHttpServer server;

    HttpResult send(HttpRequest r) { return runTask(client.send(std::move(r))); }
    HttpRequest request(const QString &path, std::chrono::milliseconds timeout = 5s) {
        HttpRequest r;
        r.url = server.url(path);
        r.timeout = timeout;
        return r;
    }
};

TEST_F(HttpTest, StatusHeadersAndBody) {
    server.setHandler([](const HttpRequestSeen &req) {
        return HttpReply::text(req.method + " " + req.target + " " + req.header("X-Test"), "text/plain", 404);
    });
    auto r = send(request("/a?b=1").withHeader("X-Test", "yes"));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value().status, 404);
    EXPECT_EQ(r.value().body, "GET /a?b=1 yes");
    auto strict = requireSuccess(r);
    ASSERT_FALSE(strict.isSuccess());
    EXPECT_EQ(strict.failure().kind, HttpErrorKind::httpStatus);
    EXPECT_EQ(strict.failure().status, 404);
}

TEST_F(HttpTest, DeadlineAbortsAHangingServer) {
    server.setHandler([](const HttpRequestSeen &) {
        HttpReply r;
        r.hang = true;
        return r;
    });
    auto r = send(request("/slow", 200ms));
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().kind, HttpErrorKind::timeout);
}

TEST_F(HttpTest, DeadlineCoversASlowBody) {
    server.setHandler([](const HttpRequestSeen &) {
        auto r = HttpReply::text(QByteArray(2000, 'x'));
        r.slowBody = true;  // 16 bytes every 50 ms
        return r;
    });
    auto r = send(request("/trickle", 300ms));
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().kind, HttpErrorKind::timeout);
}

TEST_F(HttpTest, CancellationAborts) {
    server.setHandler([](const HttpRequestSeen &) {
        HttpReply r;
        r.hang = true;
        return r;
    });
    Cancellation c;
    auto req = request("/hang");
    req.cancellation = c;
    QTimer::singleShot(50, [c]() mutable { c.cancel(); });
    auto r = send(req);
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().kind, HttpErrorKind::cancelled);
}

TEST_F(HttpTest, RedirectsFollowedAndNonHttpRefused) {
    server.setHandler([this](const HttpRequestSeen &req) {
        if (req.path() == "/from") return HttpReply::redirect(server.url("/to").toEncoded());
        if (req.path() == "/evil") return HttpReply::redirect("file:///etc/passwd");
        return HttpReply::text("arrived");
    });
    auto ok = send(request("/from"));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value().body, "arrived");
    EXPECT_EQ(ok.value().url.path(), "/to");

    auto evil = send(request("/evil"));
    ASSERT_FALSE(evil.isSuccess());
    EXPECT_EQ(evil.failure().kind, HttpErrorKind::badUrl);

    HttpRequest file;
    file.url = QUrl("file:///etc/passwd");
    auto refused = send(file);
    ASSERT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.failure().kind, HttpErrorKind::badUrl);
}

TEST_F(HttpTest, DecodesDeclaredCharset) {
    server.setHandler([](const HttpRequestSeen &) {
        return HttpReply::text(QByteArray("caf\xe9"), "text/plain; charset=ISO-8859-1");
    });
    auto r = send(request("/latin1"));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value().text(), QString::fromUtf8("café"));
}

TEST_F(HttpTest, BodyCapAndDroppedConnection) {
    server.setHandler([](const HttpRequestSeen &req) {
        auto r = HttpReply::text(QByteArray(10000, 'x'));
        if (req.path() == "/drop") r.dropAfterBytes = 100;
        r.omitLength = req.path() == "/unannounced";
        return r;
    });
    auto capped = request("/big");
    capped.maxBodyBytes = 1000;
    auto r = send(capped);
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().kind, HttpErrorKind::tooLarge);
    EXPECT_EQ(r.failure().declaredLength, 10000);

    auto unannounced = request("/unannounced");
    unannounced.maxBodyBytes = 1000;
    auto grown = send(unannounced);
    ASSERT_FALSE(grown.isSuccess());
    EXPECT_EQ(grown.failure().kind, HttpErrorKind::tooLarge);
    EXPECT_EQ(grown.failure().declaredLength, -1);

    auto dropped = send(request("/drop"));
    ASSERT_FALSE(dropped.isSuccess());
    EXPECT_NE(dropped.failure().kind, HttpErrorKind::timeout);
}

TEST_F(HttpTest, ConnectionRefusedAndMessagesAreRedacted) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    HttpRequest r;
    r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/player_api.php?username=bob&password=s3cret").arg(port));
    auto res = send(r);
    ASSERT_FALSE(res.isSuccess());
    EXPECT_EQ(res.failure().kind, HttpErrorKind::connection);
    EXPECT_FALSE(res.failure().message.contains("s3cret"));
    EXPECT_FALSE(res.failure().message.contains("bob"));
}

TEST_F(HttpTest, TlsErrorsAreNotIgnored) {
    // A plain-text server spoken to over https fails the handshake; the helper reports it and
    // never proceeds.
    QTcpServer plain;
    plain.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&plain, &QTcpServer::newConnection, [&plain] {
        auto *s = plain.nextPendingConnection();
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        s->disconnectFromHost();
    });
    HttpRequest r;
    r.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort()));
    r.timeout = 5s;
    auto res = send(r);
    ASSERT_FALSE(res.isSuccess());
    EXPECT_TRUE(res.failure().kind == HttpErrorKind::tls || res.failure().kind == HttpErrorKind::connection);
}
