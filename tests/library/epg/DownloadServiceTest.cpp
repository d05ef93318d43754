/*
 * Runs DownloadService against a local HTTP server and checks the message and error kind that a
 * failed download reports. One handler picks its reply by path, fetch() sends each request under
 * the label "EPG" with a 1000-byte cap, and the service gives up after 1500 ms. A separate test
 * expects a file address to be turned down as a bad URL.
 */
#include "app/library/epg/DownloadService.h"
#include "tests/support/Coro.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

class DownloadServiceTest : public ::testing::Test {
protected:
    LocalHttpServer server;
    DownloadService downloads{std::make_shared<HttpClient>(), 1500ms};

    DownloadResult fetch(const QString &path, qint64 limit = 1000) {
        return runTask(downloads.downloadWithTimeout(server.url(path), limit, "EPG", {{"Accept", "*/*"}}));
    }
};

TEST_F(DownloadServiceTest, FailuresCarryTheLabel) {
    server.setHandler([](const HttpRequestSeen &req) {
        // /big gets 1001 bytes, one over the cap. /grows sends the same body without a length, so
        // its size is unknown up front, which is why its message says "over 1000 bytes" and not
        // "1001 bytes".
        HttpReply r = HttpReply::text(QByteArray(req.path() == "/ok" ? 1000 : 1001, 'x'));
        if (req.path() == "/missing") r.status = 404;
        if (req.path() == "/grows") r.omitLength = true;
        if (req.path() == "/hang") r.hang = true;
        if (req.path() == "/redirect") return HttpReply::redirect("/ok");
        return r;
    });
    struct Case {
        const char *path;
        QString message;
        HttpErrorKind kind;
    };
    const Case cases[] = {
        {"/missing", "EPG fetch failed (404)", HttpErrorKind::httpStatus},
        {"/big", "EPG too large (1001 bytes)", HttpErrorKind::tooLarge},
        {"/grows", "EPG too large (over 1000 bytes)", HttpErrorKind::tooLarge},
        {"/hang", "EPG download timed out", HttpErrorKind::timeout},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = fetch(c.path);
        ASSERT_TRUE(r.isFailure());
        EXPECT_EQ(r.failure().message, c.message);
        EXPECT_EQ(r.failure().kind, c.kind);
    }
    const auto ok = fetch("/redirect");
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value().size(), 1000) << "a body exactly at the cap passes";
    EXPECT_EQ(server.requests().back().header("Accept"), "*/*");
}

TEST_F(DownloadServiceTest, OnlyHttp) {
    const auto r = runTask(downloads.downloadWithTimeout(QUrl("file:///etc/passwd"), 1000, "Playlist"));
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().kind, HttpErrorKind::badUrl);
}
