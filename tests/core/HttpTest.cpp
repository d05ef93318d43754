/*
 * Drives HttpClient against real servers on the local machine and checks what comes back and what
 * the servers saw. Each test installs a handler, sends a request through the fixture and inspects
 * an HttpResult, which holds either a response or a failure with a kind. The cases cover
 * deadlines, cancellation, body caps, redirects, header rules, TLS and gzip. Several count the
 * requests a server received, because a refusal must happen before anything is sent.
 */
#include "app/core/net/Http.h"
#include "tests/support/Coro.h"
#include "tests/support/Gzip.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestTls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSslServer>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

// GoogleTest builds a new fixture for each test, so handlers and request counts never carry over
// from one test to the next.
class HttpTest : public ::testing::Test {
protected:
    HttpClient client;
    LocalHttpServer server;

    // Runs the coroutine to its end, so a test can read the result on the next line. Anything that
    // must happen during the request, such as a timer, has to be set up before this call.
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
    // A 404 is still a success for send, since a response arrived. requireSuccess is the step that
    // turns such a status into an httpStatus failure.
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
    // The server never answers, so only the 200 ms deadline can end the request.
    auto r = send(request("/slow", 200ms));
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().kind, HttpErrorKind::timeout);
}

TEST_F(HttpTest, DeadlineCoversASlowBody) {
    server.setHandler([](const HttpRequestSeen &) {
        auto r = HttpReply::text(QByteArray(2000, 'x'));
        // 2000 bytes at this pace take 125 pieces, over 6 seconds. The 300 ms deadline must
        // therefore cover the whole transfer and not start again whenever data arrives.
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
    // The lambda holds its own copy of the Cancellation, so this works only because copies share
    // one state. The timer is armed before send, which does not return until the request has
    // ended.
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
    // The response reports the address of the last hop, not the one first asked for.
    EXPECT_EQ(ok.value().url.path(), "/to");

    auto evil = send(request("/evil"));
    ASSERT_FALSE(evil.isSuccess());
    EXPECT_EQ(evil.failure().kind, HttpErrorKind::badUrl);

    // The scheme rule holds for the first address as well as for redirect targets.
    HttpRequest file;
    file.url = QUrl("file:///etc/passwd");
    auto refused = send(file);
    ASSERT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.failure().kind, HttpErrorKind::badUrl);
}

TEST_F(HttpTest, DecodesDeclaredCharset) {
    server.setHandler([](const HttpRequestSeen &) {
        // The byte E9 is é in ISO-8859-1 but malformed alone in UTF-8, so the right text proves
        // that the declared charset was used.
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
    // The announced 10000 bytes exceed the cap of 1000, and the failure passes that length on to
    // the caller.
    EXPECT_EQ(r.failure().declaredLength, 10000);

    auto unannounced = request("/unannounced");
    unannounced.maxBodyBytes = 1000;
    auto grown = send(unannounced);
    ASSERT_FALSE(grown.isSuccess());
    EXPECT_EQ(grown.failure().kind, HttpErrorKind::tooLarge);
    // Without a Content-Length the excess shows only while the body arrives, and the declared
    // length is then -1.
    EXPECT_EQ(grown.failure().declaredLength, -1);

    auto dropped = send(request("/drop"));
    ASSERT_FALSE(dropped.isSuccess());
    // The connection ends after 100 of 10000 bytes. The short body must be a failure, and it must
    // not be left for the deadline to end.
    EXPECT_NE(dropped.failure().kind, HttpErrorKind::timeout);
}

TEST_F(HttpTest, ConnectionRefusedAndMessagesAreRedacted) {
    QTcpServer probe;
    // Port 0 makes the system pick a free port. Closing the probe leaves nothing listening there,
    // so the connection below is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    HttpRequest r;
    r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/player_api.php?username=bob&password=s3cret").arg(port));
    auto res = send(r);
    ASSERT_FALSE(res.isSuccess());
    EXPECT_EQ(res.failure().kind, HttpErrorKind::connection);
    // The failure message must leave out the user name and password that the query carried.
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
    // Either kind is accepted, as a broken handshake may surface as a TLS error or as a lost
    // connection.
    EXPECT_TRUE(res.failure().kind == HttpErrorKind::tls || res.failure().kind == HttpErrorKind::connection);
}

namespace {

// The peak resident memory of this process since the last resetPeakMemory(), in bytes.
qint64 peakMemory() {
    // Linux reports the peak on the VmHWM line in kB, hence the factor 1024. Where the file can't
    // be read or has no such line the result is -1, and the caller skips its memory check.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 here sets the recorded peak back to the current resident size. Where the
    // file can't be opened nothing happens and the old peak stays.
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace

TEST_F(HttpTest, RedirectsAreJudgedHopByHop) {
    TrustTestAuthority trust;
    LocalHttpServer secure(TestTls::get().serverConfiguration());
    // /to-https and /to-http send the client to the other server; the chain's last hop answers.
    auto route = [](LocalHttpServer &other) {
        return [&other](const HttpRequestSeen &req) {
            // Drops the first path segment, so the rest of the path steers the next hop:
            // /to-https/to-http/end becomes /to-http/end, and then /end, which is answered.
            const QString rest = req.path().section('/', 2, -1);
            if (req.path().startsWith("/to-")) return HttpReply::redirect(other.url('/' + rest).toEncoded());
            return HttpReply::text("arrived over " + req.url.scheme().toLatin1());
        };
    };
    // Each server redirects to the other, and both must be running before their addresses are used
    // in a reply. The handlers hold references, which stay valid as both servers live until the
    // test ends.
    server.setHandler(route(secure));
    secure.setHandler(route(server));

    struct Case {
        const char *name;
        bool startSecure;
        QString path;
        RedirectPolicy policy;
        QByteArray body;  // empty: refused
        // Counts the requests that reach the plain server. In http to https to http it is 1: the
        // first hop arrives, and the step back down is refused before it is sent.
        int plainRequests;
    };
    const Case cases[] = {
        {"http to https", false, "/to-https/end", RedirectPolicy::noLessSafe, "arrived over https", 1},
        {"https to http", true, "/to-http/end", RedirectPolicy::noLessSafe, "", 0},
        {"http to https to http", false, "/to-https/to-http/end", RedirectPolicy::noLessSafe, "", 1},
        {"https to http, any allowed", true, "/to-http/end", RedirectPolicy::anyHttp, "arrived over http", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the cases, so the count has to start from zero for each one.
        server.clearRequests();
        HttpRequest r;
        r.url = (c.startSecure ? secure : server).url(c.path + "?username=bob&password=s3cret");
        r.timeout = 5s;
        r.redirects = c.policy;
        auto res = send(r);
        if (c.body.isEmpty()) {
            ASSERT_FALSE(res.isSuccess());
            EXPECT_EQ(res.failure().kind, HttpErrorKind::badUrl);
        } else {
            ASSERT_TRUE(res.isSuccess()) << res.failure().message.toStdString();
            EXPECT_EQ(res.value().body, c.body);
        }
        // The refused hop is never requested, so nothing crosses the wire in clear.
        EXPECT_EQ(server.requestCount(), c.plainRequests);
    }
}

TEST_F(HttpTest, RedirectLoopIsAFailure) {
    // /a and /b point at each other, so the chain has no end of its own.
    server.setHandler([this](const HttpRequestSeen &req) { return HttpReply::redirect(server.url(req.path() == "/a" ? "/b" : "/a").toEncoded()); });
    auto r = send(request("/a"));
    ASSERT_FALSE(r.isSuccess()) << r.value().status;
    EXPECT_TRUE(r.failure().message.startsWith("Too many redirects")) << r.failure().message.toStdString();
    // The first request is not a redirect, hence the 1 on top of the limit.
    EXPECT_EQ(server.requestCount(), 1 + HttpRequest{}.maxRedirects);
}

TEST_F(HttpTest, RedirectsAfterAPostKeepOrDropTheBodyByStatus) {
    server.setHandler([this](const HttpRequestSeen &req) {
        if (req.path() == "/done") return HttpReply::text(req.method + " " + req.body);
        // The path names the status to reply with: /303 redirects with 303.
        return HttpReply::redirect(server.url("/done").toEncoded(), req.path().mid(1).toInt());
    });
    // 302 and 303 turn the POST into a GET without a body, so the echo is the method and a bare
    // space. 307 and 308 must repeat both the method and the body.
    const std::pair<const char *, QByteArray> cases[] = {{"/303", "GET "}, {"/302", "GET "}, {"/307", "POST form=1"}, {"/308", "POST form=1"}};
    for (const auto &[path, seen] : cases) {
        SCOPED_TRACE(path);
        auto r = request(path);
        r.method = "POST";
        r.body = "form=1";
        auto res = send(r.withHeader("Content-Type", "application/x-www-form-urlencoded"));
        ASSERT_TRUE(res.isSuccess());
        EXPECT_EQ(res.value().body, seen);
        EXPECT_EQ(res.value().url.path(), "/done");
    }
}

TEST_F(HttpTest, CredentialsStayWithTheOriginTheyWereGivenTo) {
    LocalHttpServer other;
    other.setHandler([](const HttpRequestSeen &) { return HttpReply::text("other"); });
    server.setHandler([&](const HttpRequestSeen &req) {
        if (req.path() == "/same") return HttpReply::redirect(server.url("/done").toEncoded(), 302);
        if (req.path() == "/done") return HttpReply::text("same");
        // Any other path leads to the second server, which is another origin. Authorization and
        // Cookie must be dropped on the way there, while an ordinary header such as X-Kept goes
        // along.
        return HttpReply::redirect(other.url("/x").toEncoded(), 302);
    });
    auto r = request("/away").withHeader("Authorization", "Bearer t0k").withHeader("Cookie", "mac=00:1A:79:00:00:01").withHeader("X-Kept", "1");
    ASSERT_TRUE(send(r).isSuccess());
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_TRUE(other.requests().last().header("Authorization").isEmpty());
    EXPECT_TRUE(other.requests().last().header("Cookie").isEmpty());
    EXPECT_EQ(other.requests().last().header("X-Kept"), "1");

    // The same request, headers included, now stays on its own server, so the last request seen,
    // /done, must still carry the token.
    r.url = server.url("/same");
    ASSERT_TRUE(send(r).isSuccess());
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer t0k");
}

TEST_F(HttpTest, LineBreaksInHeadersNeverReachTheWire) {
    server.setHandler([](const HttpRequestSeen &) { return HttpReply::text("sent"); });
    // A line break would end the header and start another one. The rows try CR LF, LF and CR in
    // the value, a break in the name, and a NUL, whose length is given because a plain literal
    // would stop at it.
    const std::pair<QByteArray, QByteArray> headers[] = {
        {"X-Token", "abc\r\nX-Injected: 1"},
        {"X-Token", "abc\nX-Injected: 1"},
        {"X-Token", "abc\rX-Injected: 1"},
        {"X-Injected: 1\r\nX-Token", "abc"},
        {"X-Token", QByteArray("abc\0def", 7)},
    };
    for (const auto &[name, value] : headers) {
        SCOPED_TRACE(value.toStdString());
        auto r = send(request("/h").withHeader(name, value));
        ASSERT_FALSE(r.isSuccess());
        // A bad header is reported with the same kind as a bad address.
        EXPECT_EQ(r.failure().kind, HttpErrorKind::badUrl);
    }
    // Checked once after the loop: none of the five requests reached the server.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpTest, GzipBodiesAreInflatedWithinTheCap) {
    const QByteArray plain = QByteArray("line of a catalogue\n").repeated(5000);
    server.setHandler([&](const HttpRequestSeen &req) {
        HttpReply r = HttpReply::text(gzipBytes(plain));
        r.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        // The last 8 bytes of a gzip member are its checksum and length, so cutting 20 also takes
        // the end of the compressed data.
        if (req.path() == "/cut") r.body.chop(20);
        if (req.path() == "/junk") r.body = "not gzip at all";
        return r;
    });
    auto ok = send(request("/plain"));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value().body, plain);
    // The client asks for gzip itself; the request above set no such header.
    EXPECT_EQ(server.requests().last().header("Accept-Encoding"), "gzip");

    auto exact = request("/plain");
    // The cap counts inflated bytes and is inclusive: 20 * 5000 = 100000 bytes pass at a cap of
    // 100000 and fail at 99999.
    exact.maxBodyBytes = plain.size();
    EXPECT_TRUE(send(exact).isSuccess());
    exact.maxBodyBytes = plain.size() - 1;
    auto over = send(exact);
    ASSERT_FALSE(over.isSuccess());
    EXPECT_EQ(over.failure().kind, HttpErrorKind::tooLarge);

    for (const char *path : {"/cut", "/junk"}) {
        SCOPED_TRACE(path);
        auto broken = send(request(path));
        ASSERT_FALSE(broken.isSuccess());
        // Damaged data has its own kind, so a caller can tell it from a body over the cap.
        EXPECT_EQ(broken.failure().kind, HttpErrorKind::badBody);
    }
}

TEST_F(HttpTest, GzipBombStopsAtTheCapWithBoundedMemory) {
    const QByteArray bomb = gzipZeros(2048);  // 2 MiB over the wire, 2 GiB inflated
    server.setHandler([&](const HttpRequestSeen &) {
        HttpReply r = HttpReply::text(bomb, "application/json");
        r.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        return r;
    });
    auto r = request("/bomb", 15s);
    r.maxBodyBytes = 1 << 20;
    // The peak is reset before the first reading, so that the growth measured below belongs to
    // this request and not to an earlier test.
    resetPeakMemory();
    const qint64 before = peakMemory();
    QElapsedTimer clock;
    clock.start();
    auto res = send(r);
    const qint64 grown = peakMemory() - before;
    ASSERT_FALSE(res.isSuccess());
    EXPECT_EQ(res.failure().kind, HttpErrorKind::tooLarge);
    // Inflating the full 2 GiB would cost time as well as memory, so the request has to stop soon
    // after the first MiB.
    EXPECT_LT(clock.elapsed(), 3000);
    if (before > 0) {
        EXPECT_LT(grown, 64 << 20) << "peak grew by " << grown << " bytes";
    }
}

TEST_F(HttpTest, DeadlineCoversASlowInflatingBody) {
    server.setHandler([](const HttpRequestSeen &) {
        // 64 MiB of zeros shrink to some 64 KiB, which at 16 bytes every 50 ms would take minutes.
        // The deadline has to end it while inflation is under way.
        HttpReply r = HttpReply::text(gzipZeros(64));
        r.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
        r.slowBody = true;
        return r;
    });
    QElapsedTimer clock;
    clock.start();
    auto res = send(request("/slow-gzip", 300ms));
    ASSERT_FALSE(res.isSuccess());
    EXPECT_EQ(res.failure().kind, HttpErrorKind::timeout);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(HttpTest, UncappedRequestsGetTheDefaultCapAndHeadAnswersNeedNoBody) {
    server.setHandler([](const HttpRequestSeen &req) {
        HttpReply r = HttpReply::text("");
        // One byte over the default cap. No body of that size is sent, so the refusal rests on the
        // announced length alone.
        const qint64 announced = req.path() == "/huge" ? HttpClient::kDefaultMaxBodyBytes + 1 : 5000;
        r.headers.append({QByteArray("Content-Length"), QByteArray::number(announced)});
        return r;
    });
    auto huge = send(request("/huge"));
    ASSERT_FALSE(huge.isSuccess());
    EXPECT_EQ(huge.failure().kind, HttpErrorKind::tooLarge);
    EXPECT_EQ(huge.failure().declaredLength, HttpClient::kDefaultMaxBodyBytes + 1);

    // A HEAD answer announces the length of a body it never sends.
    auto head = request("/huge");
    // For HEAD the length only describes what a GET would return, so the cap must not apply to it.
    head.method = "HEAD";
    auto probed = send(head);
    ASSERT_TRUE(probed.isSuccess()) << probed.failure().message.toStdString();
    EXPECT_EQ(probed.value().status, 200);
}
