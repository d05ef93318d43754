/*
 * Runs whole catalogue syncs against local fake servers for the three kinds of source, a panel, a
 * playlist and a portal, and checks what ends up in the cache. The usual path is to serve replies,
 * sync, settle the account so that its cache writes are done, and read the cache back, often after
 * reopen so that the lists come from the box files. The rule under test throughout is that a list
 * that was read replaces its cached one, even when empty, while a list that could not be read
 * leaves its cache alone. The fixture's servers and program are shared by the steps of a test, so
 * replies stay in force until they are served anew.
 */
#include "tests/library/catalog/RepositoryFixture.h"
#include "tests/support/LogCapture.h"

namespace brevlin {
namespace {

using test::HttpReply;
using test::runTask;

// A JSON array keeps the order of the pairs, so the order of the arguments is the source's order
// the tests compare with.
QByteArray movies(std::initializer_list<std::pair<int, const char *>> items) {
    Json list = Json::array();
    for (auto [id, name] : items) list.push_back({{"stream_id", id}, {"name", name}, {"category_id", "10"}});
    return toJsonBytes(list);
}

QStringList names(const auto &items) {
    QStringList out;
    for (const auto &i : items) out.append(i.name.toString());
    return out;
}

// The keys of every list of a snapshot in its order, one line per list.
std::vector<std::string> orderOf(const CatalogSnapshot &s) {
    // Builds one text per list, such as "movies 30 4 100 25", so a failed comparison shows the two
    // orders side by side instead of whole snapshots.
    auto line = [](const char *list, const auto &items, auto key) {
        std::string out = list;
        for (const auto &i : items) out += " " + key(i).toStdString();
        return out;
    };
    auto id = [](const auto &c) { return c.id.toString(); };
    // A channel's stream id is optional, so its name stands in as the key when there is none.
    return {line("movies", s.movies, [](const Movie &m) { return m.streamId.toString(); }),
            line("series", s.series, [](const Series &m) { return m.seriesId.toString(); }),
            line("live", s.liveStreams, [](const LiveStream &m) { return m.streamId ? m.streamId->toString() : m.name.toString(); }),
            line("movie categories", s.movieCategories, id), line("series categories", s.seriesCategories, id),
            line("live categories", s.liveCategories, id)};
}

// Gives the panel one usable reply for each of its six lists. A test overrides just the actions it
// is about and the others go on answering as set here.
class CatalogSyncTest : public test::RepositoryFixture {
protected:
    void SetUp() override {
        RepositoryFixture::SetUp();
        panel.serveJson("get_live_categories", R"([{"category_id":"1","category_name":"News"}])");
        panel.serveJson("get_vod_categories", R"([{"category_id":10,"category_name":"Action"}])");
        // This category has no id on purpose: the first sync expects it to come out with the id
        // "0".
        panel.serveJson("get_series_categories", R"([{"category_name":"No id"}])");
        panel.serveJson("get_live_streams", R"([{"stream_id":101,"name":"BBC","category_id":"1"}])");
        panel.serveJson("get_vod_streams", movies({{1, "One"}, {2, "Two"}, {3, "Three"}}));
        panel.serveJson("get_series", R"([{"series_id":7,"name":"Show","category_id":"20"}])");
    }
    // The snapshot returned is what the source answered, not what the cache holds. The cache
    // writes are waited for by settle(account), so a test calls that before it reads the cache or
    // reopens.
    Result<CatalogSnapshot> sync(const AccountCredentials &c, bool force = false) { return runTask(repo().syncCatalogue(c, force)); }
    // A failed read is recorded as a test failure before the empty snapshot is returned, so a test
    // that expects empty lists cannot pass because of a failed read.
    CatalogSnapshot cached(const AccountCredentials &c) {
        auto r = runTask(repo().readCachedCatalogue(c));
        EXPECT_TRUE(r.isSuccess());
        return r.valueOr({});
    }
    // Counts items written and removed over all reports. Zero means no item was touched; a list's
    // order may still have been stored, as the reordering test shows.
    qsizetype written(const QList<ListWriteReport> &reports) {
        qsizetype n = 0;
        for (const auto &r : reports) n += r.written + r.removed;
        return n;
    }
};

TEST_F(CatalogSyncTest, PanelSyncFillsTheCacheByDifference) {
    const auto account = panelAccount();
    auto first = sync(account);
    ASSERT_TRUE(first.isSuccess()) << first.failure().message.toStdString();
    EXPECT_EQ(names(first.value().movies), (QStringList{"One", "Two", "Three"})) << "the source's order";
    ASSERT_EQ(first.value().seriesCategories.size(), 1);
    EXPECT_EQ(first.value().seriesCategories[0].id, "0") << "a category without an id";
    // Three category lists and three content lists give six reports, one per list.
    EXPECT_EQ(settle(account).size(), 6);
    EXPECT_EQ(cached(account), first.value()) << "one item per list reads back in any order";

    // Unchanged: nothing written or removed.
    EXPECT_TRUE(sync(account).isSuccess());
    // The signatures of the first sync must be stored by now, or every item would look new; the
    // settle call above sees to that.
    EXPECT_EQ(written(settle(account)), 0);

    // Added, changed and removed movies; the failed series list keeps its cache.
    panel.serveJson("get_vod_streams", movies({{1, "One"}, {2, "Two (new cut)"}, {4, "Four"}}));
    // The other five lists still answer, so the sync as a whole succeeds. The snapshot then has no
    // series, while the cache keeps the earlier ones.
    panel.serve("get_series", HttpReply::text("down", "text/plain", 500));
    auto third = sync(account);
    ASSERT_TRUE(third.isSuccess());
    EXPECT_TRUE(third.value().series.isEmpty());
    const auto reports = settle(account);
    ASSERT_EQ(reports.size(), 5) << "no write for the failed list";
    // Film 2 is renamed and film 4 is new, which makes two written; film 3 is gone, which makes
    // one removed; film 1 is unchanged and counts in neither.
    EXPECT_EQ(reports[0], (ListWriteReport{"movies", 2, 1}));
    const auto after = cached(account);
    EXPECT_EQ(names(after.movies), (QStringList{"One", "Two (new cut)", "Four"}));
    EXPECT_EQ(names(after.series), QStringList{"Show"});
    EXPECT_EQ(logged("[@ContentRepository] Catalogue series failed: "), 1);
}

TEST_F(CatalogSyncTest, EmptyListsRemoveTheirCacheAndAllEmptyFails) {
    const auto account = panelAccount();
    ASSERT_TRUE(sync(account).isSuccess());
    settle(account);
    // An empty JSON list is a proper answer, unlike a failed request: it says the source has no
    // such items, so the cached ones must go. The one channel left keeps the sync from failing.
    panel.serveJson("get_vod_streams", "[]");
    panel.serveJson("get_series", "[]");
    ASSERT_TRUE(sync(account).isSuccess());
    settle(account);
    const auto after = cached(account);
    EXPECT_TRUE(after.movies.isEmpty());
    EXPECT_TRUE(after.series.isEmpty());
    EXPECT_EQ(after.liveStreams.size(), 1);

    // Now the three content lists are all empty. The category lists still have entries, but they
    // do not save the sync.
    panel.serveJson("get_live_streams", "[]");
    auto empty = sync(account);
    ASSERT_TRUE(empty.isFailure());
    EXPECT_EQ(empty.failure().message, "error_panel_empty");
    // Without this rule a panel that briefly answers with nothing would wipe the whole cached
    // catalogue.
    EXPECT_EQ(cached(account).liveStreams.size(), 1) << "a failed sync writes nothing";
}

TEST_F(CatalogSyncTest, ABodyThatIsNoListKeepsTheCachedListAcrossARestart) {
    const auto account = panelAccount();
    ASSERT_TRUE(sync(account).isSuccess());
    settle(account);
    const QStringList films{"One", "Two", "Three"};
    struct Bad {
        const char *what;
        HttpReply reply;
    };
    // None of these bodies is a JSON list, each for another reason: not JSON at all, JSON that
    // breaks off, and two whole JSON values of another type. Taking one for an empty list would
    // delete the cached films.
    const Bad bodies[] = {
        {"a proxy's HTML page", HttpReply::text(test::FakePanel::fixture("not_json.html"), "text/html")},
        {"a refused document", HttpReply::json(R"([{"stream_id":1,"name":"One"},{"stream_id":2,)")},
        {"a text", HttpReply::json(R"("maintenance")")},
        {"null", HttpReply::json("null")},
    };
    // The good reply is not restored between the rounds, so the films have to outlast four bad
    // syncs and four restarts in a row.
    for (const auto &bad : bodies) {
        panel.serve("get_vod_streams", bad.reply);
        auto r = sync(account);
        ASSERT_TRUE(r.isSuccess()) << bad.what << ": the channels and series came";
        EXPECT_TRUE(r.value().movies.isEmpty()) << bad.what;
        const auto reports = settle(account);
        EXPECT_EQ(reports.size(), 5) << bad.what << ": no write for the list that could not be read";
        // Reading after a restart shows that the films are still in the stored cache and not just
        // in the memory of the running program.
        reopen();
        EXPECT_EQ(names(cached(account).movies), films) << bad.what;
    }
    // One line for each of the four bodies; the captured log spans the restarts.
    EXPECT_EQ(logged("[@ContentRepository] Catalogue vod_streams failed: FormatException: get_vod_streams answered no JSON list: "), 4);

    // Every content list unreadable: the refresh fails as a failed fetch does, and nothing goes.
    for (const char *action : {"get_live_streams", "get_vod_streams", "get_series"})
        panel.serve(action, HttpReply::text(test::FakePanel::fixture("not_json.html"), "text/html"));
    // The categories can still be read, but with no content list there is nothing to show, so the
    // sync fails with the general load error and not with the one for an empty panel.
    auto all = sync(account);
    ASSERT_TRUE(all.isFailure());
    EXPECT_EQ(all.failure().message, "error_content_load_generic");
    reopen();
    EXPECT_EQ(names(cached(account).movies), films);
    EXPECT_EQ(cached(account).liveStreams.size(), 1);

    // A film whose name holds a raw tab leaves its list whole.
    panel.serveJson("get_live_streams", R"([{"stream_id":101,"name":"BBC","category_id":"1"}])");
    // The loop above broke all three content lists, so each of them is served anew before the next
    // sync.
    panel.serveJson("get_series", R"([{"series_id":7,"name":"Show","category_id":"20"}])");
    // The tab goes into the finished bytes, because toJsonBytes would have escaped it. In C++
    // "T\two" is T, a tab and "wo", and strict JSON allows no raw control character inside a
    // string, so the reader has to be lenient here.
    panel.serveJson("get_vod_streams", movies({{1, "One"}, {2, "Two"}, {3, "Three"}}).replace("Two", "T\two"));
    auto odd = sync(account);
    ASSERT_TRUE(odd.isSuccess());
    EXPECT_EQ(names(odd.value().movies), (QStringList{"One", "T\two", "Three"}));
    settle(account);
    reopen();
    EXPECT_EQ(cached(account).movies.size(), 3);
}

TEST_F(CatalogSyncTest, ListsThatAllTimeOutFailAsATimeOut) {
    // The limit is set before reopen so that the program started there works with it. It also
    // keeps the hanging replies from holding up the test for long.
    limits.catalogueRequest = std::chrono::milliseconds(300);
    reopen();
    HttpReply hang;
    hang.hang = true;
    for (const char *action : {"get_live_streams", "get_vod_streams", "get_series"}) panel.serve(action, hang);
    // The category lists still answer; the three hanging content lists decide the message, which
    // names the time out rather than a general load error.
    auto r = sync(panelAccount());
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().message, "error_connection_timeout");
}

TEST_F(CatalogSyncTest, ARestartReadsTheCacheBeforeAnyRequest) {
    const auto account = panelAccount();
    auto synced = sync(account);
    ASSERT_TRUE(synced.isSuccess());
    settle(account);
    reopen();
    // Forgets the requests of the sync, so the count of zero further down speaks for the cached
    // reads alone.
    panel.server().clearRequests();
    // In steps, home's first screen first: the categories and the movies, without the series
    // and channels, whose list the whole snapshot then holds itself.
    std::vector<CatalogSnapshot> firstScreens;
    // The callback gets the snapshot of the first screen while the read is still under way; the
    // task's own result is the whole catalogue.
    auto stepped = runTask(repo().readCachedCatalogue(account, [&](CatalogSnapshot s) -> QCoro::Task<void> {
        firstScreens.push_back(std::move(s));
        // The co_return is what makes this lambda a coroutine, which its Task return type needs.
        co_return;
    }));
    ASSERT_TRUE(stepped.isSuccess());
    EXPECT_EQ(stepped.value(), synced.value());
    ASSERT_EQ(firstScreens.size(), 1u);
    CatalogSnapshot expected = synced.value();
    // Only the two item lists are cleared; the first screen is expected to hold the categories of
    // all three kinds. The copy detaches on clear, so the synced snapshot stays whole.
    expected.series.clear();
    expected.liveStreams.clear();
    EXPECT_EQ(firstScreens[0], expected);
    // Equal data pointers mean that both snapshots share one implicitly shared buffer: the films
    // are neither read nor copied a second time for the full result.
    EXPECT_EQ(firstScreens[0].movies.constData(), stepped.value().movies.constData());
    EXPECT_EQ(cached(account), synced.value());
    EXPECT_EQ(panel.server().requestCount(), 0);

    const AccountCredentials other{"other", "x", "http://other.test", AccountSourceType::xtream};
    // The next callback appends to the same vector, so it has to be empty for the check that
    // nothing was delivered.
    firstScreens.clear();
    auto never = runTask(repo().readCachedCatalogue(other, [&](CatalogSnapshot s) -> QCoro::Task<void> {
        firstScreens.push_back(std::move(s));
        co_return;
    }));
    ASSERT_TRUE(never.isSuccess());
    EXPECT_EQ(never.value(), CatalogSnapshot{}) << "a never-synced account has six empty lists";
    EXPECT_TRUE(firstScreens.empty()) << "no movies, no first screen";
}

// Every list comes back from the cache at the next start in the order the source gave it, not in
// the boxes' key order: ids and slugs that sort otherwise, the issue's playlist of five groups.
TEST_F(CatalogSyncTest, ARestartKeepsTheSourcesOrder) {
    // Channel numbers fall from 22 to 1 while the groups take turns, so Channel 22 is in News and
    // Channel 21 in Sports. The categories are expected in the order the groups first appear,
    // which is not alphabetical.
    auto playlistOfGroups = [this] {
        QByteArray body = "#EXTM3U\n";
        const char *groups[] = {"News", "Sports", "Kids", "Movies", "Show"};
        for (int i = 0; i < 22; ++i)
            body += QStringLiteral("#EXTINF:-1 group-title=\"%1\",Channel %2\nhttp://streams.test/%2.ts\n")
                        .arg(QLatin1String(groups[i % 5]))
                        .arg(22 - i)
                        .toUtf8();
        // The handler runs long after this lambda has returned, so it holds its own copy of the
        // body.
        playlistServer.setHandler([body](const test::HttpRequestSeen &) { return HttpReply::text(body, "audio/x-mpegurl"); });
    };
    // The channel ids 30, 4, 100 sort as 100, 30, 4 by text and as 4, 30, 100 by number, so
    // neither sorting can pass for the source's order.
    auto shuffledPortal = [this] {
        portal.genres = Json::array({{{"id", "9"}, {"title", "Sport"}}, {{"id", "10"}, {"title", "News"}}, {{"id", "1"}, {"title", "Kids"}}});
        portal.vodCategories = Json::array({{{"id", "b"}, {"title", "Drama"}}, {{"id", "a"}, {"title", "Action"}}});
        portal.channels = Json::array({{{"id", "30"}, {"name", "Z"}, {"cmd", "ffrt http://localhost/ch/30"}, {"tv_genre_id", "9"}},
                                       {{"id", "4"}, {"name", "A"}, {"cmd", "ffrt http://localhost/ch/4"}, {"tv_genre_id", "10"}},
                                       {{"id", "100"}, {"name", "M"}, {"cmd", "ffrt http://localhost/ch/100"}, {"tv_genre_id", "1"}}});
        portal.movies = Json::array({{{"id", "8"}, {"name", "Film"}, {"cmd", "ffmpeg http://localhost/vod/8.mkv"}, {"category_id", "b"}},
                                     {{"id", "12"}, {"name", "Other"}, {"cmd", "ffmpeg http://localhost/vod/12.mkv"}, {"category_id", "a"}}});
    };
    // The film ids 30, 4, 100, 25 would read back as 100, 25, 30, 4 in key order. Three films
    // share a name, so sorting by name cannot restore the order either.
    auto shuffledPanel = [this] {
        panel.serveJson("get_live_categories", R"([{"category_id":"30","category_name":"Zeta"},{"category_id":"4","category_name":"Alpha"},
                                                    {"category_id":"100","category_name":"Mid"}])");
        panel.serveJson("get_vod_categories", R"([{"category_id":"9","category_name":"B"},{"category_id":"10","category_name":"A"}])");
        panel.serveJson("get_series_categories", R"([{"category_id":"12","category_name":"X"},{"category_id":"3","category_name":"W"}])");
        panel.serveJson("get_live_streams", R"([{"stream_id":500,"name":"C","category_id":"30"},{"stream_id":12,"name":"A","category_id":"4"},
                                                 {"stream_id":7,"name":"B","category_id":"100"}])");
        panel.serveJson("get_vod_streams", movies({{30, "Same"}, {4, "Same"}, {100, "Same"}, {25, "Other"}}));
        panel.serveJson("get_series", R"([{"series_id":9,"name":"S"},{"series_id":10,"name":"S"},{"series_id":1,"name":"T"}])");
    };
    struct Case {
        const char *name;
        AccountCredentials account;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"xtream", panelAccount(), shuffledPanel},
        {"m3u", playlistAccount(), playlistOfGroups},
        {"stalker", portalAccount(), shuffledPortal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each source is arranged just before its own sync, which has to see the shuffled replies
        // and not those from SetUp.
        c.arrange();
        auto synced = sync(c.account);
        ASSERT_TRUE(synced.isSuccess()) << synced.failure().message.toStdString();
        settle(c.account);
        reopen();
        const CatalogSnapshot after = cached(c.account);
        // The orders are compared before the whole snapshots, because a difference in the keys
        // alone is much easier to read.
        EXPECT_EQ(orderOf(after), orderOf(synced.value()));
        EXPECT_EQ(after, synced.value());
        EXPECT_EQ(orderOf(cached(c.account)), orderOf(synced.value())) << "read again from the open boxes";
        // The categories have a read of their own besides the whole catalogue, and it has to apply
        // the stored order too.
        auto categories = runTask(repo().readCachedCategories(c.account));
        ASSERT_TRUE(categories.isSuccess());
        EXPECT_EQ(categories.value().liveCategories, synced.value().liveCategories) << "manage categories lists them as home does";
        EXPECT_EQ(categories.value().movieCategories, synced.value().movieCategories);
    }
    // Spells out the order by hand, since the loop only compares the cache with the synced
    // snapshot and would miss an order that is wrong in both. The playlist's cache is still there
    // after the portal's turn.
    EXPECT_EQ(names(runTask(repo().readCachedCatalogue(playlistAccount())).value().liveCategories),
              (QStringList{"News", "Sports", "Kids", "Movies", "Show"}));

    // The same items in another order are no change to write, but the order is the source's new one.
    panel.serveJson("get_vod_streams", movies({{25, "Other"}, {100, "Same"}, {4, "Same"}, {30, "Same"}}));
    panel.serveJson("get_live_categories", R"([{"category_id":"100","category_name":"Mid"},{"category_id":"30","category_name":"Zeta"},
                                                {"category_id":"4","category_name":"Alpha"}])");
    auto reordered = sync(panelAccount());
    ASSERT_TRUE(reordered.isSuccess());
    // The order is kept apart from the items, so moving items around must not rewrite them. The
    // read after the restart then shows that the new order was stored all the same.
    EXPECT_EQ(written(settle(panelAccount())), 0);
    reopen();
    EXPECT_EQ(orderOf(cached(panelAccount())), orderOf(reordered.value()));
}

TEST_F(CatalogSyncTest, PortalSyncRemovesCachedSeries) {
    const auto account = portalAccount();
    CatalogWriter earlier(program.cache);
    // Only the series are set; the lists left unset are not written. Waiting for the job puts the
    // series in the cache before the sync starts.
    runTask(earlier.runCacheWriteInBackground(account.accountKey(), {.series = QList<Series>{Series{.seriesId = "1"}}}).get());
    ASSERT_EQ(cached(account).series.size(), 1);
    portal.genres = Json::array({{{"id", "1"}, {"title", "News"}}});
    portal.channels = Json::array({{{"id", "5"}, {"name", "One"}, {"cmd", "ffrt http://localhost/ch/1"}, {"tv_genre_id", "1"}}});
    auto r = sync(account);
    ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
    EXPECT_EQ(names(r.value().liveStreams), QStringList{"One"});
    settle(account);
    // The portal sync brings no series, and that counts as an empty list rather than a failed one,
    // so the series cached earlier is removed.
    EXPECT_TRUE(cached(account).series.isEmpty());
}

TEST_F(CatalogSyncTest, APortalListThatCouldNotBeReadKeepsItsCache) {
    const auto account = portalAccount();
    portal.genres = Json::array({{{"id", "1"}, {"title", "News"}}});
    portal.channels = Json::array({{{"id", "5"}, {"name", "One"}, {"cmd", "ffrt http://localhost/ch/1"}, {"tv_genre_id", "1"}}});
    portal.vodCategories = Json::array({{{"id", "7"}, {"title", "Drama"}}});
    portal.movies = Json::array({{{"id", "9"}, {"name", "Film"}, {"category_id", "7"}}});
    ASSERT_TRUE(sync(account).isSuccess());
    settle(account);

    // Breaks the film side of the portal only. The snapshot then has no films, but both the films
    // and their categories must stay in the cache, while the channels are synced as usual.
    portal.vodBroken = true;
    auto r = sync(account);
    ASSERT_TRUE(r.isSuccess()) << "the channels came";
    EXPECT_TRUE(r.value().movies.isEmpty());
    settle(account);
    reopen();
    const auto after = cached(account);
    EXPECT_EQ(names(after.movies), QStringList{"Film"});
    EXPECT_EQ(names(after.movieCategories), QStringList{"Drama"});
    EXPECT_EQ(names(after.liveStreams), QStringList{"One"});
}

TEST_F(CatalogSyncTest, PlaylistSyncReusesAFreshParseUnlessForced) {
    const auto account = playlistAccount();
    auto r = sync(account);
    ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
    EXPECT_EQ(names(r.value().liveStreams), (QStringList{"One", "Two"}));
    EXPECT_EQ(names(r.value().liveCategories), (QStringList{"News", "Sport"}));
    settle(account);
    EXPECT_EQ(cached(account).liveStreams.size(), 2);
    EXPECT_TRUE(sync(account).isSuccess());
    // Two syncs but one request: the second sync used the parse of the first. The forced one below
    // has to fetch again, which makes two.
    EXPECT_EQ(playlistServer.requestCount(), 1);
    EXPECT_TRUE(sync(account, true).isSuccess());
    EXPECT_EQ(playlistServer.requestCount(), 2);
}

// A playlist on one host whose channels stream from another: with the playlist's host down at the
// next start, a cached channel still resolves to its stream, through the program's own use case.
TEST_F(CatalogSyncTest, ACachedChannelPlaysWhileItsPlaylistHostIsDown) {
    // A server of its own for the streams, so that stopping the playlist's host leaves them up and
    // their requests can be counted separately.
    test::LocalHttpServer streams([](const test::HttpRequestSeen &) { return HttpReply::text("stream", "video/mp2t"); });
    const QString first = streams.url("/live/1.ts").toString(), second = streams.url("/live/2.ts").toString();
    // The part after the bar is a request header, not part of the address. Its value is
    // percent-encoded, so Box%2F1 must come out as Box/1 and the link's URL must end before the
    // bar.
    const QByteArray body = ("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\n" + first + "|User-Agent=Box%2F1\n"
                             "#EXTINF:-1 group-title=\"News\",Two\n" + second + "\n").toUtf8();
    playlistServer.setHandler([body](const test::HttpRequestSeen &) { return HttpReply::text(body, "audio/x-mpegurl"); });
    const auto account = playlistAccount();
    ASSERT_TRUE(sync(account).isSuccess());
    settle(account);

    // The host goes down before the restart, so the new program has neither an earlier parse in
    // memory nor a way to fetch one: the addresses can only come from the cache.
    playlistServer.stop();
    reopen();
    const auto shown = cached(account).liveStreams;
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(sync(account).isFailure()) << "the refresh fails: its host is down";
    // Made after reopen, because it has to work on the repository of the program now running.
    GetStreamSource source(program.repository, std::make_shared<AppLogger>());
    struct Case {
        LiveStream channel;
        QString url;
        QMap<QString, QString> headers;
    };
    for (const Case &c : {Case{shown[0], first, {{"User-Agent", "Box/1"}}}, Case{shown[1], second, {}}}) {
        SCOPED_TRACE(c.url.toStdString());
        auto link = runTask(source.call(StreamLinkRequest{account, "live", c.channel.streamId->toString(), "", c.channel.name.toString()}));
        ASSERT_TRUE(link.isSuccess()) << link.failure().message.toStdString();
        EXPECT_EQ(link.value().url, c.url);
        EXPECT_EQ(link.value().headers, c.headers);
    }
    // An id the cache does not hold fails with a text that names it, instead of giving an empty
    // link.
    auto unknown = runTask(source.call(StreamLinkRequest{account, "live", "404", "", "Gone"}));
    ASSERT_TRUE(unknown.isFailure());
    EXPECT_EQ(unknown.failure().message, "No playlist URL for channel \"404\"");
    EXPECT_EQ(streams.requestCount(), 0) << "resolving opens nothing";
}

TEST_F(CatalogSyncTest, ClearingAnAccountLeavesTheOthers) {
    const auto a = panelAccount(), b = playlistAccount();
    ASSERT_TRUE(sync(a).isSuccess());
    ASSERT_TRUE(sync(b).isSuccess());
    settle(a);
    settle(b);
    auto clear = std::make_shared<ClearAccountCache>(program.repository, std::make_shared<AppLogger>());
    EXPECT_EQ(runTask(clear->call(b)), Result<bool>::success(true));
    EXPECT_EQ(cached(b), CatalogSnapshot{});
    // If the parse stayed in memory, a sync soon after the clearing could be answered from it
    // instead of from the playlist's host.
    EXPECT_FALSE(playlists->cachedPlaylist(b.accountKey())) << "the playlist parse goes too";
    EXPECT_EQ(cached(a).movies.size(), 3);
    // No account is an error and not a request to clear every account.
    EXPECT_EQ(runTask(clear->call(std::nullopt)).failure().message, "Account info required");
}

TEST(CatalogUseCases, AMissingArgumentFailsWithItsText) {
    // The repository gets default services and no source to ask, so each text below has to come
    // from the check of the missing argument.
    auto repo = std::make_shared<ContentRepository>(ContentRepository::Services{});
    auto logger = std::make_shared<AppLogger>();
    test::LogCapture log;
    const auto failure = [](auto result) { return result.failure().message; };
    EXPECT_EQ(failure(runTask(LoadCatalogue(repo, logger).call())), "Account info is required");
    EXPECT_EQ(failure(runTask(RefreshCatalogue(repo, logger).call())), "Account info is required");
    EXPECT_EQ(failure(runTask(LoadCachedCatalogue(repo, logger).call())), "Account info is required");
    EXPECT_EQ(failure(runTask(LoadCachedCategories(repo, logger).call())), "Account info is required");
    EXPECT_EQ(failure(runTask(GetMovieDetails(repo, logger).call())), "Movie ID is required");
    EXPECT_EQ(failure(runTask(GetSeriesDetails(repo, logger).call())), "Series ID is required");
    EXPECT_EQ(failure(runTask(GetStreamSource(repo, logger).call())), "Stream source params are required");
}

}  // namespace
}  // namespace brevlin
