/*
 * Builds the address a player opens for a channel or movie, and checks the exact failure text when
 * there is none. `StreamLinks` picks its way by account type: a panel address is made from
 * templates, a portal is asked for a link, and a playlist channel is looked up in up to three
 * places. `FakeSources` stands in for the portal, playlist and cache, and counts the calls made to
 * it. An address from a source must also pass the network scheme check, or it is treated as if
 * none was given.
 */
#include "app/core/net/StreamAddress.h"
#include "app/library/catalog/StreamLinks.h"
#include "tests/support/Coro.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::runTask;

// A scripted source: a test sets the answers before the call and reads `loads` and `portalCalls`
// after it. Left as built, it finds nothing anywhere.
class FakeSources final : public StreamLinkSources {
public:
    QCoro::Task<std::optional<SourceLink>> createPortalLink(QString, QString contentType, QString, QString, QString id) override {
        // Recorded before the throw, so a call that fails still counts.
        portalCalls.append(contentType + ":" + id);
        if (throwText) throw std::runtime_error(throwText->toStdString());
        co_return portal;
    }
    std::optional<SourceLink> playlistChannel(const QString &, const QString &id) override {
        // With `afterLoad` unset the playlist counts as loaded from the start. With it set, its
        // channels stay hidden until `loadPlaylist` has run.
        return (loaded || !afterLoad) && playlist.contains(id) ? std::optional(playlist[id]) : std::nullopt;
    }
    QCoro::Task<std::optional<SourceLink>> cachedPlaylistChannel(QString, QString id) override {
        co_return cached.contains(id) ? std::optional(cached[id]) : std::nullopt;
    }
    QCoro::Task<void> loadPlaylist(QString, QString) override {
        ++loads;
        // Set even when the load then throws, so a failing load hides nothing that a test put in
        // `playlist`.
        loaded = true;
        if (loadFails) throw std::runtime_error("download failed");
        co_return;
    }
    std::optional<SourceLink> portal;
    std::optional<QString> throwText;
    QMap<QString, SourceLink> playlist, cached;
    bool afterLoad = false, loaded = false, loadFails = false;
    int loads = 0;
    QStringList portalCalls;
};

AccountCredentials account(AccountSourceType type) {
    // The port 8080 comes back in the expected panel addresses.
    return AccountCredentials{"user", "pass", type == AccountSourceType::m3u ? "http://lists.test/a.m3u" : "http://panel.test:8080", type};
}

TEST(StreamAddress, OnlyNetworkSchemesPass) {
    // Schemes match in any letter case, and spaces around the address are ignored.
    for (const char *ok : {"http://a/b.ts", "HTTPS://a/b", "rtmp://a/live", "rtmps://a/x", "rtsp://cam/1", "rtp://@239.0.0.1:5000",
                           "udp://@:1234", "mms://a/b", "  http://a/b  "})
        EXPECT_TRUE(isNetworkStreamAddress(QString::fromLatin1(ok))) << ok;
    for (const char *refused : {"file:///etc/passwd", "/home/u/video.mkv", "data:video/mp4;base64,AAAA", "av://lavfi:anullsrc",
                                "lavf://http://a/b", "edl://a", "memory://x", "fd://3", "ytdl://x", "http:a/b", "", "http://a/\nb"})
        EXPECT_FALSE(isNetworkStreamAddress(QString::fromLatin1(refused))) << refused;
}

// One row of the link table. An empty `arrange` leaves the sources as built, and `alternates` is
// the number of further addresses besides `url`.
struct LinkCase {
    const char *name;
    AccountSourceType type;
    QString contentType, streamId, containerExtension;
    std::function<void(FakeSources &)> arrange;
    QString url;  // empty: a failure with `failure`
    QString failure;
    QMap<QString, QString> headers = {};
    qsizetype alternates = 0;
};

TEST(StreamLinks, ByKindWithTheirFailureTexts) {
    const QMap<QString, QString> mag{{"User-Agent", "MAG200"}};
    // Counts exclude the main address, so six live templates give 5 alternates and a movie's 11
    // mean twelve addresses in all. Panel ids must be positive whole numbers: "0", "-5" and "abc"
    // fail. An address of the wrong scheme gets the same text as no address at all, and a failed
    // playlist load ends in "No playlist URL" and not in the download's error. Of the playlist
    // headers, "Referer" loses its space and line break and "Host" is dropped.
    const std::vector<LinkCase> cases = {
        {"panel live: six templates", AccountSourceType::xtream, "live", "123", "", {}, "http://panel.test:8080/user/pass/123", "", {}, 5},
        {"panel movie: mkv first", AccountSourceType::xtream, "movie", "9", "mkv", {}, "http://panel.test:8080/movie/user/pass/9.mkv", "", {}, 11},
        {"panel id 0", AccountSourceType::xtream, "live", "0", "", {}, "", "Invalid stream id \"0\" for live"},
        {"panel id -5", AccountSourceType::xtream, "movie", "-5", "", {}, "", "Invalid stream id \"-5\" for movie"},
        {"panel id abc", AccountSourceType::xtream, "live", "abc", "", {}, "", "Invalid stream id \"abc\" for live"},
        {"panel radio", AccountSourceType::xtream, "radio", "4", "", {}, "", "Unknown content type \"radio\""},
        {"portal series", AccountSourceType::stalker, "series", "1", "", {}, "", "Portal cannot stream \"series\""},
        {"portal channel", AccountSourceType::stalker, "live", "7", "",
         [&](FakeSources &s) { s.portal = SourceLink{" http://portal.test/ch/7 ", mag}; }, "http://portal.test/ch/7", "", mag},
        {"portal nothing", AccountSourceType::stalker, "movie", "7", "", {}, "", "Portal create_link failed for \"7\""},
        {"portal local file", AccountSourceType::stalker, "live", "7", "",
         [](FakeSources &s) { s.portal = SourceLink{"file:///etc/passwd", {}}; }, "", "Portal create_link failed for \"7\""},
        {"portal throws, redacted", AccountSourceType::stalker, "live", "7", "",
         [](FakeSources &s) { s.throwText = "handshake failed for http://p.test/?password=secret1"; }, "",
         "Portal link error: handshake failed for http://p.test/?password=***"},
        {"playlist movie", AccountSourceType::m3u, "movie", "1", "", {}, "", "M3U playlists only stream live channels"},
        {"playlist channel with cleaned headers", AccountSourceType::m3u, "live", "c1", "",
         [](FakeSources &s) { s.playlist["c1"] = SourceLink{"rtsp://cam/1", QMap<QString, QString>{{"Referer", " http://r/\r\n"}, {"Host", "evil"}}}; },
         "rtsp://cam/1", "", {{"Referer", "http://r/"}}},
        {"playlist channel after the load", AccountSourceType::m3u, "live", "c1", "",
         [](FakeSources &s) { s.afterLoad = true; s.playlist["c1"] = SourceLink{"http://tv/1.m3u8", {}}; }, "http://tv/1.m3u8", ""},
        {"playlist missing after a failed load", AccountSourceType::m3u, "live", "c1", "",
         [](FakeSources &s) { s.loadFails = true; }, "", "No playlist URL for channel \"c1\""},
        {"playlist data address", AccountSourceType::m3u, "live", "c1", "",
         [](FakeSources &s) { s.playlist["c1"] = SourceLink{"data:video/mp4;base64,AAAA", {}}; }, "", "No playlist URL for channel \"c1\""},
        {"playlist engine protocol", AccountSourceType::m3u, "live", "c1", "",
         [](FakeSources &s) { s.playlist["c1"] = SourceLink{"av://lavfi:sine", {}}; }, "", "No playlist URL for channel \"c1\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New sources for each case, so no answer or count carries over.
        auto sources = std::make_shared<FakeSources>();
        // Calling an empty `std::function` throws, hence the test first.
        if (c.arrange) c.arrange(*sources);
        StreamLinks links(sources);
        auto result = runTask(links.streamLink({account(c.type), c.contentType, c.streamId, c.containerExtension, "Title", 60}));
        if (c.url.isEmpty()) {
            ASSERT_TRUE(result.isFailure());
            EXPECT_EQ(result.failure().message, c.failure);
            continue;
        }
        ASSERT_TRUE(result.isSuccess()) << result.failure().message.toStdString();
        const StreamLink &link = result.value();
        EXPECT_EQ(link.url, c.url);
        EXPECT_EQ(link.alternates.size(), c.alternates);
        // The main address is not repeated, so a player that moves on to the alternates does not
        // try it twice.
        EXPECT_FALSE(link.alternates.contains(link.url));
        EXPECT_EQ(link.headers, c.headers);
        EXPECT_EQ(link.title, "Title");
        // Every request asks for 60 seconds, but a playlist link drops the duration.
        EXPECT_EQ(link.durationSecs, c.type == AccountSourceType::m3u ? std::nullopt : std::optional<qint64>(60));
    }
}

// This run's playlist first, then the catalogue's cache, and only then a load of the playlist.
TEST(StreamLinks, APlaylistChannelComesFromThePlaylistThenTheCacheThenALoad) {
    struct Case {
        const char *name;
        std::function<void(FakeSources &)> arrange;
        QString url;
        int loads;
    };
    // Only the stored link has headers, so they show, along with the address, which source
    // answered.
    const SourceLink fresh{"http://tv/fresh.ts", {}}, stored{"http://tv/stored.ts", QMap<QString, QString>{{"User-Agent", "Box"}}};
    // In the second case `loadFails` is set but `loads` stays 0: a cache hit means the load is not
    // even tried. In the third the cache holds "c2" only, so "c1" needs one load, after which the
    // playlist is asked again.
    const Case cases[] = {
        {"the loaded playlist's entry", [&](FakeSources &s) { s.playlist["c1"] = fresh; s.cached["c1"] = stored; }, fresh.url, 0},
        {"the cached entry while the playlist cannot load", [&](FakeSources &s) { s.cached["c1"] = stored; s.loadFails = true; }, stored.url, 0},
        {"a load when the cache lacks it", [&](FakeSources &s) { s.afterLoad = true; s.playlist["c1"] = fresh; s.cached["c2"] = stored; }, fresh.url, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sources = std::make_shared<FakeSources>();
        c.arrange(*sources);
        auto result = runTask(StreamLinks(sources).streamLink({account(AccountSourceType::m3u), "live", "c1", "", "Title", {}}));
        ASSERT_TRUE(result.isSuccess()) << result.failure().message.toStdString();
        EXPECT_EQ(result.value().url, c.url);
        // The fresh link has no headers, which must arrive as an empty map.
        const QMap<QString, QString> headers = c.url == stored.url ? *stored.headers : QMap<QString, QString>{};
        EXPECT_EQ(result.value().headers, headers);
        EXPECT_EQ(sources->loads, c.loads);
    }
}

TEST(StreamLinks, PortalSeriesAndPlaylistMoviesCallNothing) {
    auto sources = std::make_shared<FakeSources>();
    StreamLinks links(sources);
    // The results are ignored here, as the table above checks their texts. What counts is that
    // these requests are turned down by type alone, before a portal call or a playlist download.
    runTask(links.streamLink({account(AccountSourceType::stalker), "series", "1", "", "", {}}));
    runTask(links.streamLink({account(AccountSourceType::m3u), "movie", "1", "", "", {}}));
    EXPECT_TRUE(sources->portalCalls.isEmpty());
    EXPECT_EQ(sources->loads, 0);
}

}  // namespace
}  // namespace brevlin
