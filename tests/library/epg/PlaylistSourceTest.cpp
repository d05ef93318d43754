/*
 * Runs the playlist source against a local HTTP server whose answer depends on the path, covering
 * what counts as a playlist, when a loaded one is reused, and which of two overlapping loads is
 * kept. The server's request count tells a download from a cache hit, and the fake clock sets the
 * age of the cache. Nearly all loads share the source key "acc", so a test that changes the path
 * changes the address of one and the same source.
 */
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/m3u/ChannelIds.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SourcePrinters.h"
#include "tests/support/m3u/M3uFixtures.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {
const QByteArray kPlaylist = "#EXTM3U x-tvg-url=\"http://guide/x.xml\"\n#EXTINF:-1 tvg-id=\"a\",A\nhttp://s/a.ts\n"
                             "#EXTINF:-1 http-user-agent=\"UA\",B\nhttp://s/b.ts\n";
}

class PlaylistSourceTest : public ::testing::Test {
protected:
    LocalHttpServer server{[](const HttpRequestSeen &req) { return reply(req); }};
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    PlaylistSource source{std::make_shared<DownloadService>(std::make_shared<HttpClient>(), 3s), clock};

    static HttpReply reply(const HttpRequestSeen &req) {
        const QString p = req.path();
        if (p == "/list.m3u") return HttpReply::text(kPlaylist);
        // This path and /zipped send the same gzip bytes, and both must load: without the .gz
        // ending the compression has to be told from the data. /plain.gz is the reverse case,
        // plain text under a .gz name, and is reported as invalid gzip.
        if (p == "/list.gz") return HttpReply::text(gzipBytes(kPlaylist), "application/octet-stream");
        if (p == "/plain.gz") return HttpReply::text(kPlaylist);
        if (p == "/zipped") return HttpReply::text(gzipBytes(kPlaylist), "application/octet-stream");
        if (p == "/hls") return HttpReply::text(m3uFixture("hls-media.m3u8"));
        if (p == "/error") return HttpReply::text(m3uFixture("error-page.html"), "text/html");
        if (p == "/json") return HttpReply::json("{\"error\":\"expired\"}");
        if (p == "/empty") return HttpReply::text("");
        if (p == "/header-only") return HttpReply::text("#EXTM3U\n");
        if (p == "/too-big") return HttpReply::text(QByteArray(DownloadService::kPlaylistLimit + 1, '#'));
        // The delay lets a load started later, from /new, finish while this one is still under
        // way.
        if (p == "/slow") {
            auto r = HttpReply::text("#EXTINF:-1,Old\nhttp://s/old.ts\n");
            r.delayMs = 600;
            return r;
        }
        if (p == "/new") return HttpReply::text("#EXTINF:-1,New\nhttp://s/new.ts\n");
        return HttpReply::text("", "text/plain", 404);
    }

    PlaylistResult cached(const QString &path, bool force = false) {
        return runTask(source.loadPlaylistCached("acc", "Other", server.url(path).toString(), force));
    }
    // An unexpected success becomes a marker error, so the comparison in the caller fails with a
    // readable message and failure() is not read from a result that has none.
    SourceError failureOf(const QString &path) {
        const auto r = cached(path);
        return r.isFailure() ? r.failure() : SourceError::of(QStringLiteral("<success>"));
    }
};

TEST_F(PlaylistSourceTest, LoadsPlainAndGzipAndKeepsLinks) {
    // Each path is a new address for the same key, so the cache of the round before does not
    // answer and all three bodies are really read.
    for (const char *path : {"/list.m3u", "/list.gz", "/zipped"}) {
        SCOPED_TRACE(path);
        const auto r = cached(path);
        ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
        ASSERT_EQ(r.value().channels.size(), 2);
        EXPECT_EQ(r.value().epgUrl, "http://guide/x.xml");
    }
    const auto channels = source.cachedPlaylist("acc")->playlist.channels;
    const auto link = source.playlistChannelHeaders("acc", *channels[1].streamId);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, "http://s/b.ts");
    EXPECT_EQ(link->headers, (HeaderMap{{"User-Agent", "UA"}}));
    EXPECT_FALSE(source.playlistChannelHeaders("acc", "0"));
    EXPECT_FALSE(source.playlistChannelHeaders("other", *channels[1].streamId));
}

TEST_F(PlaylistSourceTest, BodiesThatAreNoPlaylist) {
    // The catalogue classifies by the kind; the message is shown as it is.
    struct Case {
        const char *path;
        SourceError error;
    };
    const auto badBody = HttpErrorKind::badBody;
    // The expected errors carry the kind as well as the text. "/too-big" is one byte over the
    // limit and keeps status 200, because the server did answer properly; "/missing" gets its 404
    // from the handler's last line.
    const Case cases[] = {
        {"/error", SourceError::of("Playlist address answered with an HTML page, not an M3U playlist", badBody)},
        {"/json", SourceError::of("Playlist address answered with text that is not an M3U playlist", badBody)},
        {"/empty", SourceError::of("Playlist address answered with an empty body", badBody)},
        {"/missing", SourceError::of("Playlist fetch failed (404)", HttpErrorKind::httpStatus, 404)},
        {"/too-big", SourceError::of(QStringLiteral("Playlist too large (%1 bytes)").arg(DownloadService::kPlaylistLimit + 1),
                                     HttpErrorKind::tooLarge, 200)},
        {"/plain.gz", SourceError::of("Playlist could not be read: Invalid gzip data", badBody)},
    };
    for (const auto &c : cases) EXPECT_EQ(failureOf(c.path), c.error) << c.path;
    EXPECT_FALSE(source.cachedPlaylist("acc")) << "failed loads leave no state";

    // The header line alone makes this a playlist, with zero channels, whereas the body with no
    // bytes above is an error.
    const auto headerOnly = cached("/header-only");
    ASSERT_TRUE(headerOnly.isSuccess());
    EXPECT_TRUE(headerOnly.value().channels.isEmpty()) << "an empty playlist stays empty";
}

TEST_F(PlaylistSourceTest, StreamsAreOneChannelPlaylists) {
    // The ending is recognised in capitals and in front of a query, and the query stays in the
    // channel's address.
    const QString direct = server.url("/live/1.TS?token=t").toString();
    const auto d = runTask(source.loadPlaylist("acc", "Other", direct));
    ASSERT_TRUE(d.isSuccess());
    EXPECT_EQ(server.requestCount(), 0) << "a media URL is not downloaded";
    ASSERT_EQ(d.value().channels.size(), 1);
    EXPECT_EQ(d.value().channels[0].url, direct);

    // Nothing in this address hints at a stream, so it is downloaded and recognised by its body.
    // The channel then points at the playlist itself, not at a segment inside it.
    const auto hls = cached("/hls");
    ASSERT_TRUE(hls.isSuccess());
    ASSERT_EQ(hls.value().channels.size(), 1);
    EXPECT_EQ(hls.value().channels[0].url, server.url("/hls").toString());
    EXPECT_EQ(hls.value().groups, (QList<MediaCategory>{{"uncategorized", "Other"}}));
}

TEST_F(PlaylistSourceTest, OnlyHttpAddresses) {
    // The first address ends like a media file, which elsewhere becomes a channel without a
    // download. The scheme therefore has to be checked before that shortcut.
    for (const char *url : {"file:///etc/passwd.ts", "ftp://h/list.m3u", "list.m3u"}) {
        const auto r = runTask(source.loadPlaylist("acc", "Other", url));
        ASSERT_TRUE(r.isFailure()) << url;
        EXPECT_EQ(r.failure(), SourceError::of("Playlist URL must be an http or https address", HttpErrorKind::badUrl));
    }
}

TEST_F(PlaylistSourceTest, ReuseJoinAndForceRefresh) {
    QStringList stale;
    source.setGuideStaleHook([&](const QString &key) { stale.append(key); });
    const QString url = server.url("/list.m3u").toString();
    // Both tasks are created before either is waited for, so the second call finds the first
    // download still running and joins it.
    auto a = source.loadPlaylistCached("acc", "Other", url);
    auto b = source.loadPlaylistCached("acc", "Other", url);
    const auto ra = runTask(std::move(a));
    const auto rb = runTask(std::move(b));
    ASSERT_TRUE(ra.isSuccess() && rb.isSuccess());
    EXPECT_EQ(ra.value().channels.size(), 2);
    EXPECT_EQ(rb.value().channels, ra.value().channels);
    EXPECT_EQ(server.requestCount(), 1) << "concurrent loads share one download";

    clock->advance(119s);
    ASSERT_TRUE(cached("/list.m3u").isSuccess());
    EXPECT_EQ(server.requestCount(), 1);
    clock->advance(1s);
    ASSERT_TRUE(cached("/list.m3u").isSuccess());
    EXPECT_EQ(server.requestCount(), 2) << "at 120 s the playlist is downloaded again";

    ASSERT_TRUE(cached("/list.m3u", true).isSuccess());
    EXPECT_EQ(server.requestCount(), 3);
    // Three downloads have happened by now, but the hook has run once: a reload because of age
    // does not report the guide as stale.
    EXPECT_EQ(stale, QStringList{"acc"});

    clock->advance(3600s);
    ASSERT_TRUE(runTask(source.loadPlaylist("acc", "Other", url)).isSuccess());
    EXPECT_EQ(server.requestCount(), 3) << "loadPlaylist reuses a cache of any age";
    ASSERT_TRUE(runTask(source.loadPlaylist("acc", "Other", server.url("/new").toString())).isSuccess());
    EXPECT_EQ(server.requestCount(), 4) << "a changed URL downloads";
}

TEST_F(PlaylistSourceTest, FailedReloadKeepsTheLastPlaylist) {
    ASSERT_TRUE(cached("/list.m3u").isSuccess());
    server.setHandler([](const HttpRequestSeen &) { return HttpReply::text("<html><body>down</body></html>", "text/html"); });
    // Forced, because the cache is still fresh and would otherwise answer without meeting the new
    // handler.
    ASSERT_TRUE(cached("/list.m3u", true).isFailure());
    ASSERT_TRUE(source.cachedPlaylist("acc"));
    EXPECT_EQ(source.cachedPlaylist("acc")->playlist.channels.size(), 2);
}

TEST_F(PlaylistSourceTest, SlowLoadOfAnOldUrlNeverOverwritesTheNewOne) {
    // The order matters: the old address is asked for first and answers last. What is kept follows
    // the latest request, not the latest answer.
    auto old = source.loadPlaylist("acc", "Other", server.url("/slow").toString());
    const auto fresh = runTask(source.loadPlaylist("acc", "Other", server.url("/new").toString()));
    ASSERT_TRUE(fresh.isSuccess());
    const auto late = runTask(std::move(old));
    ASSERT_TRUE(late.isSuccess()) << "the old load still answers its own caller";
    EXPECT_EQ(late.value().channels[0].name, "Old");

    const auto state = source.cachedPlaylist("acc");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->url, server.url("/new").toString());
    EXPECT_EQ(state->playlist.channels[0].name, "New");
    const QString oldId = *late.value().channels[0].streamId;
    EXPECT_FALSE(source.playlistChannelHeaders("acc", oldId)) << "the link table is the new playlist's";
    EXPECT_TRUE(source.playlistChannelHeaders("acc", *fresh.value().channels[0].streamId));
}

TEST_F(PlaylistSourceTest, ForgottenSourceIgnoresItsRunningLoad) {
    auto load = source.loadPlaylist("acc", "Other", server.url("/slow").toString());
    // The caller still gets its channels; what must not happen is that the finished load brings
    // the forgotten source back.
    source.forgetSource("acc");
    ASSERT_TRUE(runTask(std::move(load)).isSuccess());
    EXPECT_FALSE(source.cachedPlaylist("acc"));
}
