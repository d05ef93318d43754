/*
 * Checks GuidePipeline from the account's credentials to the programmes it returns, with fake
 * panels, portals and playlist servers behind it. For a panel the pipeline moves through several
 * guide requests until one has something on or ahead; a playlist leads to the guide it names, and
 * a portal is asked directly. Results go into a store that the tests also read and fill through
 * GuideCache to pin down freshness, pruning and decoding. The last test puts EpgForChannel and
 * NowNextController on top and looks at the current and next programme.
 */
#include "app/GuideCatalogOverCache.h"
#include "app/library/epg/EpgService.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/library/epg/PlaylistSource.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "app/sources/xtream/XtreamClient.h"
#include "tests/library/catalog/CatalogFixture.h"
#include "tests/library/epg/GuideFakes.h"
#include "tests/library/epg/XmltvFixtures.h"
#include "tests/support/stalker/FakePortal.h"
#include "tests/support/xtream/FakePanel.h"

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("s3cr3tPw");

// Turns an offset in minutes from the fixtures' fixed time into whole Unix seconds, the unit of
// the start and stop timestamps; epochAt(-10) lies ten minutes before the time the clock starts
// at.
int64_t epochAt(int64_t minutes) { return xmltvNow().addSeconds(minutes * 60).microsSinceEpoch() / DateTime::kMicrosPerSecond; }

Json listing(const char *title, int64_t startMinutes, int64_t endMinutes) {
    return Json{{"title", title}, {"start_timestamp", std::to_string(epochAt(startMinutes))},
                {"stop_timestamp", std::to_string(epochAt(endMinutes))}};
}

QByteArray listings(std::initializer_list<Json> rows) { return toJsonBytes(Json{{"epg_listings", Json(rows)}}); }

QStringList pipelineTitlesOf(const QList<EpgProgram> &list) {
    QStringList out;
    for (const auto &p : list) out << p.title.value_or("");
    return out;
}

}  // namespace

class GuidePipelineTest : public CatalogFixture {
protected:
    // Starts at the time the listing offsets count from, so a listing from -10 to 50 is on. The
    // playlist source, the guide service and the pipeline share it and so agree on what is stale.
    std::shared_ptr<FakeClock> guideClock = std::make_shared<FakeClock>(xmltvNow().toLocal());
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
    std::shared_ptr<DownloadService> downloads = std::make_shared<DownloadService>(http, 5s);
    std::shared_ptr<PlaylistSource> playlists = std::make_shared<PlaylistSource>(downloads, guideClock);
    std::shared_ptr<EpgService> epg = std::make_shared<EpgService>(downloads, playlists, guideClock);
    std::shared_ptr<GuideCatalogOverCache> catalog = std::make_shared<GuideCatalogOverCache>(cache);
    std::shared_ptr<GuidePipeline> pipeline = std::make_shared<GuidePipeline>(
        GuidePipeline::Sources{std::make_shared<XtreamClientRegistry>(), std::make_shared<StalkerPortalClient>(http), playlists,
                               epg, catalog, [] { return QStringLiteral("Uncategorized"); }},
        std::make_shared<AppLogger>(), guideClock);
    FakePanel panel{"user", kPassword};
    AccountCredentials xtream{"user", kPassword, panel.serverUrl(), AccountSourceType::xtream};

    Result<EpgData> guide(const AccountCredentials &c, EpgChannelRef ref) { return runTask(pipeline->channelGuide(c, ref)); }
    // Counts over the whole life of the panel; the comparison adds 1 for each match. Tests that
    // need the requests of a single step take the difference of two counts.
    int asked(const QString &action) {
        int n = 0;
        for (const auto &r : panel.server().requests()) n += FakePanel::formValue(r, "action") == action;
        return n;
    }
    int askedPath(const QString &path) {
        int n = 0;
        for (const auto &r : panel.server().requests()) n += r.path() == path;
        return n;
    }
};

TEST_F(GuidePipelineTest, PanelStepsStopAtTheFirstGuideWithSomethingOnOrAhead) {
    // Ended an hour before the clock's time, so a step that returns it sends the pipeline on to
    // the next one: short EPG, then the table, then XMLTV.
    const QByteArray past = listings({listing("Short past", -120, -60)});
    panel.servePath("/xmltv.php", HttpReply::text(xmltvDocument(xmltvProgramme("One", -30, 30, "<title>From XMLTV</title>")),
                                                  "application/xml"));
    struct Case {
        const char *name;
        QByteArray shortEpg, table;
        EpgChannelRef channel;
        QStringList titles;
        int tables, xmltv;
    };
    // A channel is given by stream id, channel key and name. Each case has its own key, so no
    // guide cached by an earlier case answers for it. In the last case the key is just the stream
    // id, which counts as having no guide id, and the ended short guide is returned after all.
    const Case cases[] = {
        {"short EPG is on", listings({listing("Short now", -10, 50)}), {}, {11, "one.a", "One"}, {"Short now"}, 0, 0},
        {"table is on", past, listings({listing("Table next", 30, 90)}), {12, "one.b", "One"}, {"Table next"}, 1, 0},
        {"XMLTV is on", past, past, {13, "ONE", "One"}, {"From XMLTV"}, 1, 1},
        {"no guide id: no XMLTV", past, past, {14, "14", "Fourteen"}, {"Short past"}, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        panel.serveJson("get_short_epg", c.shortEpg);
        panel.serveJson("get_simple_data_table", c.table.isEmpty() ? QByteArray("[]") : c.table);
        const int tablesBefore = asked("get_simple_data_table"), xmltvBefore = askedPath("/xmltv.php");
        const auto r = guide(xtream, c.channel);
        ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
        EXPECT_EQ(pipelineTitlesOf(r.value().programs), c.titles);
        EXPECT_EQ(r.value().channelId, c.channel.channelKey);
        EXPECT_EQ(asked("get_simple_data_table") - tablesBefore, c.tables);
        EXPECT_EQ(askedPath("/xmltv.php") - xmltvBefore, c.xmltv);
    }
    // The panel now answers with ended listings, so "Short now" can only come from the cache; it
    // runs until minute 50 and the clock has not moved.
    const int before = panel.server().requestCount();
    EXPECT_EQ(pipelineTitlesOf(guide(xtream, {11, "one.a", "One"}).value().programs), QStringList{"Short now"});
    EXPECT_EQ(panel.server().requestCount(), before) << "a cached guide still on is served without a request";
}

TEST_F(GuidePipelineTest, WhenEveryStepFailsThePastGuideIsCachedAndAskedAgain) {
    panel.serveJson("get_short_epg", listings({listing("Short past", -120, -60)}));
    panel.serve("get_simple_data_table", HttpReply::text("down", "text/plain", 500));
    panel.servePath("/xmltv.php", HttpReply::text("down", "text/plain", 500));
    // An ended guide is still returned and stored, but it is not fresh, so the second round asks
    // the panel again and the count equals the round.
    for (int round = 1; round <= 2; ++round) {
        const auto r = guide(xtream, {21, "bbc.uk", "BBC"});
        ASSERT_TRUE(r.isSuccess());
        EXPECT_EQ(pipelineTitlesOf(r.value().programs), QStringList{"Short past"});
        EXPECT_EQ(asked("get_short_epg"), round) << "an ended guide is never fresh";
    }
    EXPECT_TRUE(runTask(cache->guide().readStoreEntry(xtream.accountKey(), "bbc.uk")).has_value());
    ASSERT_GT(logged("[EPG] XMLTV guide load failed"), 0);
    for (const auto &line : lines) EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();

    // The address has no host, so no step can answer, and nothing is cached for channel x to fall
    // back on; the call therefore fails.
    const auto broken = guide({"user", kPassword, "http://", AccountSourceType::xtream}, {22, "x", "X"});
    ASSERT_TRUE(broken.isFailure());
    EXPECT_TRUE(broken.failure().message.startsWith("Error fetching EPG data: ")) << broken.failure().message.toStdString();
    EXPECT_FALSE(broken.failure().message.contains(kPassword));
}

TEST_F(GuidePipelineTest, CacheFreshnessFollowsTheLatestEndAndTheBoxIsPrunedOncePerRun) {
    GuideCache guides(catalog, std::make_shared<AppLogger>(), guideClock);
    const DateTime now = guideClock->now();
    auto entry = [&](QList<EpgProgram> programs, int64_t cachedSecondsAgo) {
        return CachedEpgData{EpgData::of("c", "C", std::move(programs)), now.addSeconds(-cachedSecondsAgo)};
    };
    auto at = [&](int64_t minutes) { return std::optional(now.addSeconds(minutes * 60)); };
    struct Case {
        const char *name;
        CachedEpgData entry;
        bool fresh;
    };
    // With programmes the latest end decides, whatever the list order: the first case is fresh
    // because b ends in 60 minutes, although a, listed last, ended a minute ago. Without
    // programmes the age decides, and 600 s is already too old.
    const Case cases[] = {
        {"last in list order ended, another runs on", entry({{"b", {}, at(0), at(60)}, {"a", {}, at(-60), at(-1)}}, 0), true},
        {"all ended", entry({{"a", {}, at(-60), at(-1)}}, 0), false},
        {"no end at all", entry({{"a", {}, at(-5), {}}}, 0), false},
        {"empty, 599 s old", entry({}, 599), true},
        {"empty, 600 s old", entry({}, 600), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guides.isCachedGuideFresh(c.entry), c.fresh);
    }

    const QString account = xtream.accountKey();
    // Three entries for the first read to sort out: one empty and two days old, one that does not
    // parse, and one from an hour ago whose programme has another hour to run. Reading the last
    // one prunes the other two.
    runTask(cache->guide().putStoreEntries(account, {{"old", encodeCachedEpgData(entry({}, 2 * 86400)).toUtf8()},
                                                     {"broken", "not json"},
                                                     {"kept", encodeCachedEpgData(entry({{"a", {}, at(0), at(60)}}, 3600)).toUtf8()}}));
    const auto kept = runTask(guides.readCachedGuide(account, "kept"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(pipelineTitlesOf(kept->epgData.programs), QStringList{"a"});
    EXPECT_EQ(kept->epgData.programs[0].endTime, at(60));
    EXPECT_EQ(runTask(cache->guide().storeKeys(account)), QStringList{"kept"});

    // The same outdated entry is put back after the pruning. It can still be read, so a successful
    // read says nothing about freshness; that takes isCachedGuideFresh().
    runTask(cache->guide().putStoreEntries(account, {{"old", encodeCachedEpgData(entry({}, 2 * 86400)).toUtf8()}}));
    EXPECT_TRUE(runTask(guides.readCachedGuide(account, "old")).has_value()) << "pruned only once per run";

    // Odd types are converted or dropped field by field instead of failing the entry. The numbers
    // 7 and 42 become text, the text "true" does not count as true, the start is read as
    // milliseconds with its fraction cut, an object as end time gives no end, and the missing
    // cachedAt takes the time passed in.
    const auto lenient = decodeCachedEpgData(
        R"({"epgData":{"channelId":7,"hasEpgData":"true","programs":[{"title":42,"startTime":"1709640000000.9","endTime":{}}]}})", now);
    ASSERT_TRUE(lenient.has_value());
    EXPECT_EQ(lenient->epgData.channelId, "7");
    EXPECT_FALSE(lenient->epgData.hasEpgData);
    EXPECT_EQ(lenient->epgData.programs[0].title, "42");
    EXPECT_EQ(lenient->epgData.programs[0].startTime, xmltvNow().toLocal());
    EXPECT_FALSE(lenient->epgData.programs[0].endTime.has_value());
    EXPECT_EQ(lenient->cachedAt, now);
}

TEST_F(GuidePipelineTest, PlaylistGuidesComeFromTheirUrlTvgAndNeverFail) {
    LocalHttpServer server([&](const HttpRequestSeen &req) {
        if (req.path() == "/list.m3u")
            return HttpReply::text("#EXTM3U url-tvg=\"" + server.url("/guide.xml.gz").toEncoded() +
                                   "\"\n#EXTINF:-1 tvg-id=\"One\",One\nhttp://s/one.ts\n");
        if (req.path() == "/guide.xml.gz")  // a plain body behind a ".gz" address
            return HttpReply::text(xmltvDocument(xmltvProgramme("One", 0, 60, "<title>Playlist now</title>")), "application/xml");
        return HttpReply::text("gone", "text/plain", 404);
    });
    const AccountCredentials m3u{"", "", server.url("/list.m3u").toString(), AccountSourceType::m3u};
    const auto r = guide(m3u, {1, "one", "One"});
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(pipelineTitlesOf(r.value().programs), QStringList{"Playlist now"});
    EXPECT_TRUE(r.value().hasEpgData);

    // The list itself answers 404. For a playlist that yields a successful, empty guide and one
    // log line, not a failure as with the panel account without a host.
    const AccountCredentials missing{"", "", server.url("/missing.m3u").toString(), AccountSourceType::m3u};
    const auto empty = guide(missing, {1, "one", "One"});
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_FALSE(empty.value().hasEpgData);
    EXPECT_EQ(logged("[M3U] EPG lookup failed: "), 1);
}

TEST_F(GuidePipelineTest, PortalsAreAskedByStreamIdOrElseByChannelKey) {
    FakePortal portal;
    portal.shortEpg = Json::array({Json{{"name", "Portal now"}, {"start_timestamp", epochAt(-5)}, {"stop_timestamp", epochAt(55)}}});
    const AccountCredentials stalker{QString::fromLatin1(portal.registeredMac), "", portal.portalUrl(), AccountSourceType::stalker};
    EXPECT_EQ(pipelineTitlesOf(guide(stalker, {31, "ch.31", "A"}).value().programs), QStringList{"Portal now"});
    // Stream id 0 means none, so ch_id falls back to the channel key. That key differs from the
    // first call's, so the guide cached there is not reused.
    EXPECT_EQ(pipelineTitlesOf(guide(stalker, {0, "ch.key", "B"}).value().programs), QStringList{"Portal now"});
    const auto asks = portal.requestsFor("get_short_epg");
    ASSERT_EQ(asks.size(), 2);
    EXPECT_EQ(asks[0].query("ch_id"), "31");
    EXPECT_EQ(asks[1].query("ch_id"), "ch.key");
}

TEST_F(GuidePipelineTest, NowNextThroughThePipelineForAPlaylistAndAPanel) {
    LocalHttpServer server([&](const HttpRequestSeen &req) {
        if (req.path() == "/list.m3u")
            return HttpReply::text("#EXTM3U x-tvg-url=\"" + server.url("/epg.xml").toEncoded() +
                                   "\"\n#EXTINF:-1 tvg-id=\"news.one\",News\nhttp://s/7.ts\n");
        return HttpReply::text(xmltvDocument(xmltvProgramme("news.one", -30, 30, "<title>Headlines</title>") +
                                             xmltvProgramme("news.one", 30, 90, "<title>Weather</title>")),
                               "application/xml");
    });
    panel.serveJson("get_short_epg", listings({listing("Panel now", -10, 20), listing("Panel next", 20, 80)}));
    struct Case {
        const char *name;
        AccountCredentials credentials;
        QString streamKey, epgId;
        QString current, next;
    };
    const Case cases[] = {
        {"playlist", {"", "", server.url("/list.m3u").toString(), AccountSourceType::m3u}, "7", "news.one", "Headlines", "Weather"},
        {"panel", xtream, "41", "panel.41", "Panel now", "Panel next"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Wires the whole path: the controller asks the use case, which hands the account and the
        // channel to the pipeline. The lambda holds its own shared pointer, so the pipeline lives
        // as long as the use case does.
        auto useCase = std::make_shared<EpgForChannel>(
            [p = pipeline](AccountCredentials a, EpgChannelRef r) { return p->channelGuide(std::move(a), std::move(r)); },
            std::make_shared<AppLogger>());
        NowNextController controller{{useCase, std::make_shared<FakeActiveAccount>(c.credentials), std::make_shared<AppLogger>(), guideClock}};
        controller.requestNowNext(c.epgId, c.name, c.streamKey);
        // requestNowNext() hands back no result here; the answer arrives while the event loop
        // spins and shows up as an entry under the stream key.
        ASSERT_TRUE(spinUntil([&] { return controller.entry(c.streamKey).has_value(); }));
        const auto e = *controller.entry(c.streamKey);
        EXPECT_TRUE(e.hasGuide);
        ASSERT_TRUE(e.current && e.next);
        EXPECT_EQ(e.current->title, c.current);
        EXPECT_EQ(e.next->title, c.next);
    }
}
