/*
 * Drives EpgService over a local HTTP server while a fake clock decides how old a guide is. Tests
 * ask for a guide by source key, then use the request count and the titles in the table to tell a
 * new load, a joined load, a background refresh and a back-off apart. Server delays run in real
 * time, so background loads are awaited with spinUntil() or spin(), not by moving the clock.
 */
#include "app/core/AppLogger.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/PlaylistSource.h"
#include "tests/library/epg/XmltvFixtures.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Gzip.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

QByteArray guide(const QByteArray &title, const QByteArray &channel = "One") {
    return xmltvDocument(xmltvProgramme(channel, 0, 60, "<title>" + title + "</title>"));
}

QStringList titlesOf(const QList<EpgProgram> &list) {
    QStringList out;
    for (const auto &p : list) out << p.title.value_or("");
    return out;
}

}  // namespace

class EpgServiceTest : public ::testing::Test {
protected:
    // Serves `body` at every path; `version` goes into the title of the programme.
    std::function<HttpReply(const HttpRequestSeen &)> handler = [this](const HttpRequestSeen &) {
        // The request is already counted when the handler runs, so the first reply is titled "v1"
        // and a title tells which request filled the table.
        HttpReply r = HttpReply::text(guide("v" + QByteArray::number(server.requestCount())), "application/xml", status);
        r.delayMs = delayMs;
        return r;
    };
    // Looks up handler anew on each request, so a test can replace it after the server has
    // started. status and delayMs are declared later, which works because they are read only when
    // a request arrives.
    LocalHttpServer server{[this](const HttpRequestSeen &req) { return handler(req); }};
    int status = 200;
    int delayMs = 0;
    test::LogCapture log;
    QStringList &logLines = log.lines;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(xmltvNow().toLocal());
    std::shared_ptr<DownloadService> downloads = std::make_shared<DownloadService>(std::make_shared<HttpClient>(), 5s);
    std::shared_ptr<PlaylistSource> playlists = std::make_shared<PlaylistSource>(downloads, clock);
    EpgService epg{downloads, playlists, clock};

    // Waits for the load and returns the titles of channel "one"; table() below reads what is held
    // at that moment, without waiting.
    QStringList load(const QString &key, const QString &path = "/xmltv.php?username=u&password=secret123") {
        return titlesOf(runTask(epg.xmltvProgrammesFor(key, "one", nullptr, server.url(path).toString())));
    }
    QStringList table(const QString &key) { return titlesOf(epg.channelProgrammes(key, "One")); }
};

TEST_F(EpgServiceTest, FreshForFortyFiveMinutesThenRefreshedBehindTheOldTable) {
    // QCoro tasks start running when called, so both requests are under way before either is
    // awaited. The first call carries the guide's address; getSourceEpg() gets just the key.
    auto first = epg.xmltvProgrammesFor("acc", "one", nullptr, server.url("/g").toString());
    auto joined = epg.getSourceEpg("acc");
    EXPECT_EQ(titlesOf(runTask(std::move(first))), QStringList{"v1"}) << "found through the lower-cased table";
    runTask(std::move(joined));
    EXPECT_EQ(server.requestCount(), 1) << "callers during a load join it";
    EXPECT_EQ(server.requests().front().header("Accept"), "*/*");

    clock->advance(44min);
    runTask(epg.getSourceEpg("acc"));
    EXPECT_EQ(server.requestCount(), 1);

    // Exactly 45 minutes after the load the table is stale. The reply now takes 300 ms, yet both
    // calls return before it with v1 still in place, and together they cause just one new request.
    clock->advance(1min);
    delayMs = 300;
    runTask(epg.getSourceEpg("acc"));
    runTask(epg.getSourceEpg("acc"));
    EXPECT_EQ(table("acc"), QStringList{"v1"}) << "a stale table is served while the refresh runs";
    ASSERT_TRUE(spinUntil([&] { return table("acc") == QStringList{"v2"}; }));
    EXPECT_EQ(server.requestCount(), 2);

    delayMs = 0;
    epg.markGuideStale("acc");
    runTask(epg.getSourceEpg("acc"));
    ASSERT_TRUE(spinUntil([&] { return table("acc") == QStringList{"v3"}; }));

    // The fourth load is still in flight when the source is forgotten. The 600 ms spin outlasts
    // its 300 ms delay, so a late result would have had time to show up.
    delayMs = 300;
    epg.markGuideStale("acc");
    runTask(epg.getSourceEpg("acc"));
    epg.forgetSource("acc");
    spin(600ms);
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_FALSE(epg.guideEntry("acc").has_value()) << "a load of a forgotten source stores nothing";
    EXPECT_TRUE(table("acc").isEmpty());
}

TEST_F(EpgServiceTest, FailuresBackOffAndNeverShowThePassword) {
    status = 500;
    EXPECT_TRUE(load("acc").isEmpty());
    auto entry = epg.guideEntry("acc");
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->fetchedAt.has_value());
    EXPECT_EQ(entry->failures, 1);

    // The wait after a failure doubles from 120 s and stops growing at 900 s. Each round probes
    // both sides of the limit: for 240 s, no request after 239 s and one at 240 s. That request
    // fails too and sets the next wait, so the first failure plus five rounds gives 6.
    for (const auto wait : {120s, 240s, 480s, 900s, 900s}) {
        SCOPED_TRACE(wait.count());
        const int before = server.requestCount();
        clock->advance(wait - 1s);
        runTask(epg.getSourceEpg("acc"));
        EXPECT_EQ(server.requestCount(), before);
        clock->advance(1s);
        runTask(epg.getSourceEpg("acc"));  // never parsed: waits for the load
        EXPECT_EQ(server.requestCount(), before + 1);
    }
    EXPECT_EQ(epg.guideEntry("acc")->failures, 6);
    ASSERT_FALSE(logLines.isEmpty());
    EXPECT_TRUE(logLines.front().contains("[EPG] XMLTV guide load failed: EPG fetch failed (500)")) << logLines.front().toStdString();
    for (const auto &line : logLines) EXPECT_FALSE(line.contains("secret123")) << line.toStdString();

    status = 200;
    clock->advance(900s);
    runTask(epg.getSourceEpg("acc"));
    EXPECT_EQ(table("acc").size(), 1);
    EXPECT_EQ(epg.guideEntry("acc")->failures, 0);
    EXPECT_FALSE(epg.guideEntry("acc")->retryAfter.has_value());
}

TEST_F(EpgServiceTest, GzipByMagicAndABrokenBodyCountsAsFailure) {
    const QByteArray zipped = gzipBytes(guide("zipped"));
    handler = [&](const HttpRequestSeen &req) {
        if (req.path() == "/guide") return HttpReply::text(zipped, "application/octet-stream");
        if (req.path() == "/plain.GZ") return HttpReply::text(guide("plain"));
        // Dropping 12 bytes removes the 8-byte gzip trailer and the last 4 bytes before it. The
        // programme unpacked up to there is kept, while the load still counts as failed.
        return HttpReply::text(zipped.left(zipped.size() - 12), "application/octet-stream");  // cut short
    };
    struct Case {
        const char *path;
        QStringList titles;
        int failures;
    };
    const Case cases[] = {
        {"/guide", {"zipped"}, 0},
        {"/plain.GZ", {"plain"}, 0},
        {"/cut", {"zipped"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(load(c.path, c.path), c.titles);
        EXPECT_EQ(epg.guideEntry(c.path)->failures, c.failures);
    }
    const int before = server.requestCount();
    clock->advance(120s);
    // This source already has a table, unlike the one in the back-off test, so the call does not
    // wait for the retry and the test has to spin until the request arrives.
    runTask(epg.getSourceEpg("/cut"));
    EXPECT_TRUE(spinUntil([&] { return server.requestCount() == before + 1; }))
        << "what a broken body gave is not held fresh for 45 minutes";
}

TEST_F(EpgServiceTest, WantedIdsComeFromThePlaylistOrTheProvider) {
    const QByteArray doc = xmltvDocument(xmltvProgramme("One", 0, 60, "<title>one</title>") +
                                         xmltvProgramme("Two", 0, 60, "<title>two</title>"));
    handler = [&](const HttpRequestSeen &req) {
        // The list names its guide in url-tvg and holds one channel, "TWO", which matches the
        // guide's "Two" regardless of case.
        if (req.path() == "/list.m3u")
            return HttpReply::text("#EXTM3U url-tvg=\"" + server.url("/epg.xml").toEncoded() +
                                   "\"\n#EXTINF:-1 tvg-id=\"TWO\",Two\nhttp://s/two.ts\n");
        return HttpReply::text(doc, "application/xml");
    };
    ASSERT_TRUE(runTask(playlists->loadPlaylist("m3u", "Uncategorized", server.url("/list.m3u").toString())).isSuccess());
    runTask(epg.getSourceEpg("m3u"));
    EXPECT_EQ(titlesOf(epg.channelProgrammes("m3u", "two")), QStringList{"two"});
    EXPECT_TRUE(epg.channelProgrammes("m3u", "One").isEmpty()) << "only the playlist's channels are kept";

    auto only = []() -> QCoro::Task<std::optional<QSet<QString>>> { co_return QSet<QString>{"ONE"}; };
    auto throws = []() -> QCoro::Task<std::optional<QSet<QString>>> {
        throw std::runtime_error("catalogue unreadable");
        // Never reached, but it makes the lambda a coroutine; without it the exception would leave
        // the call itself instead of the awaited task.
        co_return std::nullopt;
    };
    EXPECT_EQ(titlesOf(runTask(epg.xmltvProgrammesFor("a", "One", only, server.url("/x").toString()))), QStringList{"one"});
    EXPECT_TRUE(epg.channelProgrammes("a", "Two").isEmpty());
    runTask(epg.xmltvProgrammesFor("b", "One", throws, server.url("/x").toString()));
    EXPECT_EQ(titlesOf(epg.channelProgrammes("b", "Two")), QStringList{"two"}) << "a failing provider filters nothing";

    EXPECT_TRUE(runTask(epg.xmltvProgrammesFor("c", "", only, server.url("/x").toString())).isEmpty());
    EXPECT_FALSE(epg.guideEntry("c").has_value());
}

TEST_F(EpgServiceTest, PlaylistHooksReadTheGuideTheRegisteredPlaylistNames) {
    handler = [&](const HttpRequestSeen &req) {
        if (req.path() == "/list.m3u")
            return HttpReply::text("#EXTM3U url-tvg=\"" + server.url("/epg.xml").toEncoded() +
                                   "\"\n#EXTINF:-1 tvg-id=\"One\",One\nhttp://s/one.ts\n");
        return HttpReply::text(guide("v" + QByteArray::number(server.requestCount())), "application/xml");
    };
    const QString list = server.url("/list.m3u").toString();
    ASSERT_TRUE(runTask(playlists->loadPlaylist("m3u", "Uncategorized", list)).isSuccess());
    EXPECT_TRUE(runTask(epg.playlistChannelProgrammes("m3u", "")).isEmpty());
    EXPECT_EQ(server.requestCount(), 1) << "an empty channel id loads nothing";

    epg.warmPlaylistEpg("m3u");
    ASSERT_TRUE(spinUntil([&] { return server.requestCount() == 2; })) << "warming starts the load without a caller";
    EXPECT_EQ(titlesOf(runTask(epg.playlistChannelProgrammes("m3u", "one"))), QStringList{"v2"});
    EXPECT_EQ(server.requestCount(), 2);

    // The forced refresh fetches the list again as request 3, so the guide loaded after it is
    // request 4 and carries the title v4.
    ASSERT_TRUE(runTask(playlists->loadPlaylistCached("m3u", "Uncategorized", list, true)).isSuccess());
    EXPECT_TRUE(epg.guideEntry("m3u")->stale) << "a forced playlist refresh marks the guide stale";
    runTask(epg.getSourceEpg("m3u"));
    ASSERT_TRUE(spinUntil([&] { return table("m3u") == QStringList{"v4"}; }));
}
