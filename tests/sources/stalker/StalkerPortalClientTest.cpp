/*
 * Drives the portal client against a fake portal over real HTTP and checks both the results and
 * the requests that produced them. A session comes first: the client finds an endpoint by
 * handshake, then asks for the profile so that the portal adopts the token. Catalogue, link and
 * guide calls build on that session and renew it once when refused. Each test gets its own portal,
 * client and log lines, and sets the portal's fields before the call that should see them.
 */
#include "app/core/AppLogger.h"
#include "app/sources/stalker/StalkerPortalClient.h"
#include "tests/support/Coro.h"
#include "tests/support/SourcePrinters.h"
#include "tests/support/stalker/FakePortal.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {
const QString kMac = QStringLiteral("00:1A:79:AB:CD:EF");
// Well formed, so it passes the client's MAC check, but the fake portal does not know it and
// refuses its requests.
const QString kOtherMac = QStringLiteral("00:1A:79:00:00:01");

// The id is Json rather than a string because rows may carry it as text or as a number, and tests
// need both.
Json channel(Json id, std::string name, std::string genre = "1") {
    return {{"id", id}, {"name", name}, {"cmd", "ffrt http://localhost/ch/" + name}, {"tv_genre_id", genre}, {"logo", ""}, {"xmltv_id", name + ".tv"}};
}
}  // namespace

// Member order matters: portalUrl is initialised from portal, which therefore has to be declared
// before it.
class StalkerPortalClientTest : public ::testing::Test {
protected:
    FakePortal portal;
    StalkerPortalClient client{std::make_shared<HttpClient>(), 3s};
    QString portalUrl = portal.portalUrl();

    QStringList lines;
    void SetUp() override { AppLogger::TEST_setLineObserver([this](const QString &line) { lines << line; }); }
    // The observer captures this, so it has to be removed before the fixture is destroyed; a later
    // log line would otherwise write to a dead list.
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }

    // Loads the catalogue for "acc" with the fixture's client or the one given. ASSERT macros need
    // a void function, so a failed load is recorded with EXPECT and an empty catalogue comes back,
    // letting the caller's own checks run on.
    PortalCatalogue catalogue(const QString &allLabel = "All", StalkerPortalClient *from = nullptr) {
        auto r = runTask((from ? *from : client).loadPortalCatalogue("acc", portalUrl, kMac, allLabel));
        EXPECT_TRUE(r.isSuccess()) << (r.isFailure() ? r.failure().message.toStdString() : "");
        return r.isSuccess() ? r.value() : PortalCatalogue{};
    }
};

TEST_F(StalkerPortalClientTest, DiscoveryFindsTheEndpointAndSendsTheBoxHeaders) {
    const auto session = runTask(client.ensurePortalSession(portalUrl, kMac));
    ASSERT_TRUE(session.isSuccess()) << session.failure().message.toStdString();
    EXPECT_EQ(session.value().endpoint, portal.endpointUrl());
    EXPECT_EQ(session.value().token, "token-1-1");
    // The portal adopts the token only once the box has asked for its profile with it.
    EXPECT_EQ(portal.actions().last(), "get_profile");
    ASSERT_EQ(portal.requestsFor("get_profile").size(), 1);
    EXPECT_EQ(portal.requestsFor("get_profile").front().header("Authorization"), "Bearer token-1-1");
    EXPECT_EQ(runTask(client.discoverPortalEndpoint(portalUrl, kMac)).value(), portal.endpointUrl());

    // The first handshake has no token to show, so its token parameter is empty and no
    // Authorization header goes out. Its JsHttpRequest parameter comes last, while the later calls
    // put it first.
    const auto hs = portal.requestsFor("handshake").front();
    EXPECT_EQ(hs.target.mid(hs.target.indexOf('?') + 1), "type=stb&action=handshake&token=&JsHttpRequest=1-xml");
    EXPECT_EQ(hs.header("User-Agent"), kMagUserAgent);
    EXPECT_EQ(hs.header("Cookie"), "mac=00:1A:79:AB:CD:EF; stb_lang=en; timezone=Europe/Istanbul");
    EXPECT_TRUE(hs.header("Authorization").isEmpty());

    EXPECT_TRUE(runTask(client.checkPortalProfile(portalUrl, kMac)));
    const auto profile = portal.requestsFor("get_profile").last();
    // Compared with the token the client holds at this point instead of a fixed one, so the check
    // stays right if the session was renewed in between.
    EXPECT_EQ(profile.header("Authorization"), "Bearer " + client.session(portalUrl, kMac)->token.toLatin1());
    EXPECT_TRUE(profile.target.contains("JsHttpRequest=1-xml&type=stb&action=get_profile"));
}

TEST_F(StalkerPortalClientTest, ConcurrentCallersShareOneDiscovery) {
    // Both tasks exist before either is run to its end, so the second call has to join the first
    // one's discovery instead of starting another.
    auto a = client.ensurePortalSession(portalUrl, kMac);
    auto b = client.ensurePortalSession(portalUrl, kMac);
    EXPECT_EQ(runTask(std::move(a)).value(), runTask(std::move(b)).value());
    EXPECT_EQ(portal.handshakes(), 1);
}

// Goes through the ways a session can fail: a portal that gives no token, a malformed MAC, and
// addresses that are refused or unreachable. The error's kind tells them apart.
TEST_F(StalkerPortalClientTest, HandshakeFailures) {
    portal.handshakeToken = "";
    const auto r = runTask(client.ensurePortalSession(portalUrl, kMac));
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure().message, "Stalker portal handshake failed for " + portalUrl);
    // The other candidates answered 404; the one that answered without a token got furthest.
    EXPECT_EQ(r.failure().kind, HttpErrorKind::badBody);
    EXPECT_FALSE(runTask(client.checkPortalProfile(portalUrl, kMac)));
    // A failed handshake leaves no half-made session behind for later calls to pick up.
    EXPECT_FALSE(client.session(portalUrl, kMac));
    const auto catalogue = runTask(client.loadPortalCatalogue("acc", portalUrl, kMac));
    EXPECT_EQ(catalogue.failure(), r.failure()) << "the catalogue fails with the session's error";

    // Cleared so that the count of zero after the loop speaks for the malformed MACs alone.
    portal.server().clearRequests();
    for (const char *mac : {"00:1A:79:AB:CD", "00-1A-79-AB-CD-EF", "00:1A:79:AB:CD:EF; admin=1", "00%3A1A%3A79%3AAB%3ACD%3AEF"}) {
        const auto bad = runTask(client.ensurePortalSession(portalUrl, mac));
        ASSERT_TRUE(bad.isFailure()) << mac;
        EXPECT_EQ(bad.failure().message, "Invalid MAC address for Stalker portal " + portalUrl +
                                             ": expected six pairs of hex digits joined by \":\"") << mac;
        EXPECT_EQ(bad.failure().kind, std::nullopt) << "refused before anything was sent";
        EXPECT_FALSE(runTask(client.discoverPortalEndpoint(portalUrl, mac))) << mac;
    }
    EXPECT_EQ(portal.server().requestCount(), 0) << "an invalid MAC is never sent";
    EXPECT_TRUE(runTask(client.ensurePortalSession("ftp://127.0.0.1/c/", kMac)).isFailure());
    // Port 1 on the local machine is expected to have no listener, so the failure is one of
    // connecting, not of the answer.
    EXPECT_EQ(runTask(client.ensurePortalSession("http://127.0.0.1:1/c/", kMac)).failure().kind, HttpErrorKind::connection);
    EXPECT_EQ(runTask(client.ensurePortalSession("http://bad host/c/", kMac)).failure().kind, HttpErrorKind::badUrl)
        << "an address with a blank gives no candidate";
}

TEST_F(StalkerPortalClientTest, AFailedRequestIsLoggedAndHandedBack) {
    // The path is one the fake portal does not serve. The label "stb/x" in the error is built from
    // the type and action parameters, and the same text goes to the log exactly once.
    const auto r = runTask(client.portalGetJson(portal.portalUrl("/elsewhere.php"), kMac, std::nullopt, {{"type", "stb"}, {"action", "x"}}));
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.failure(), SourceError::of("stb/x answered HTTP 404", HttpErrorKind::httpStatus, 404));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("[STALKER] stb/x answered HTTP 404")) << lines[0].toStdString();
}

TEST_F(StalkerPortalClientTest, ExpiredTokenIsRenewedOnce) {
    portal.shortEpg = Json::array({{{"name", "Show"}}});
    ASSERT_TRUE(runTask(client.ensurePortalSession(portalUrl, kMac)).isSuccess());
    // The client still believes its token is good, so it learns of the expiry from the refused
    // guide request and not beforehand.
    portal.expireToken();
    portal.server().clearRequests();
    EXPECT_EQ(runTask(client.getPortalShortEpg("1", portalUrl, kMac)).size(), 1);
    EXPECT_EQ(portal.actions(), (QStringList{"get_short_epg", "handshake", "get_profile", "get_short_epg"}))
        << "the new token is adopted before the request is repeated once";
    // The last number went from 1 to 2 with the second handshake, while the endpoint found earlier
    // is kept.
    EXPECT_EQ(client.session(portalUrl, kMac)->token, "token-1-2");
    EXPECT_EQ(client.session(portalUrl, kMac)->endpoint, portal.endpointUrl());

    // A box the portal does not know never gets its token adopted: after one handshake and one
    // repeat the refusal stands.
    portal.server().clearRequests();
    lines.clear();
    EXPECT_TRUE(runTask(client.getPortalShortEpg("1", portalUrl, kOtherMac)).isEmpty());
    // The list is cut to begin at the handshake just before the first profile request, which
    // leaves out whatever discovery asked earlier. Two rounds of handshake, profile and guide
    // remain, each ending in a refusal, hence the two log lines below.
    EXPECT_EQ(portal.actions().mid(portal.actions().indexOf("get_profile") - 1),
              (QStringList{"handshake", "get_profile", "get_short_epg", "handshake", "get_profile", "get_short_epg"}));
    EXPECT_EQ(lines.filter("itv/get_short_epg answered \"Authorization failed.\"").size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("FormatException").isEmpty()) << "a refusal is not a malformed answer";
}

TEST_F(StalkerPortalClientTest, ProfileCheckReportsTheAccountsStatus) {
    struct Case {
        const char *what;
        QString mac;
        int status;
        bool usable;
    };
    // The unknown box keeps profileStatus at 0 because the fake portal itself answers 1 for a MAC
    // it does not know. Status 2 has to be set by hand, as that box is registered.
    for (const Case &c : {Case{"registered box", kMac, 0, true}, Case{"unknown MAC (status 1)", kOtherMac, 0, false},
                          Case{"login required (status 2)", kMac, 2, false}}) {
        FakePortal strict;
        strict.profileStatus = c.status;
        // A new client for each case, so no session from the previous portal can influence the
        // answer.
        StalkerPortalClient fresh{std::make_shared<HttpClient>(), 3s};
        EXPECT_EQ(runTask(fresh.checkPortalProfile(strict.portalUrl(), c.mac)), c.usable) << c.what;
    }
}

TEST_F(StalkerPortalClientTest, CataloguePagingIdsAndCategories) {
    // Of these genres only "1" survives: no channel uses "2", and the portal's own "*" entry gives
    // way to the client's "stalker_all".
    portal.genres = Json::array({{{"id", "1"}, {"title", "News"}}, {{"id", "2"}, {"title", "Unused"}}, {{"id", "*"}, {"title", "All"}}});
    for (int i = 1; i <= 26; ++i) portal.channels.push_back(channel(std::to_string(100 + i), "ch" + std::to_string(i)));
    // These four rows bring the total to 30: an id of "0" that cannot be used, a genre "99" that
    // was not listed, and a numeric id 5 that comes twice. The repeat is dropped, which leaves 29
    // channels.
    portal.channels.push_back(channel("0", "zero"));
    portal.channels.push_back(channel("007", "bond", "99"));
    portal.channels.push_back(channel(5, "five"));
    portal.channels.push_back(channel(5, "five again"));
    const auto c = catalogue("Alle");
    EXPECT_EQ(portal.requestsFor("get_ordered_list").size(), 3 + 1) << "30 rows of 14 are three pages; then vod's empty first";
    ASSERT_EQ(c.channels.size(), 29);
    EXPECT_EQ(c.channels[0].streamId, "101");
    EXPECT_EQ(c.channels[0].channelId, "ch1.tv");
    EXPECT_EQ(c.channels[0].iconUrl, std::nullopt) << "an empty logo is no artwork";
    EXPECT_TRUE(c.channels[0].url.isEmpty());
    EXPECT_EQ(c.channels[26].name, "zero");
    EXPECT_NE(c.channels[26].streamId, "0");
    // Genre "99" has no category of its own, so the channel falls into the catch-all, whose label
    // is the one passed in.
    EXPECT_EQ(c.channels[27].categoryId, "stalker_all");
    EXPECT_EQ(c.channels[28].streamId, "5");
    EXPECT_EQ(c.liveCategories, (QList<MediaCategory>{{"1", "News"}, {"stalker_all", "Alle"}}));
    EXPECT_EQ(portal.requestsFor("get_profile").size(), 1) << "the session was made ready without an account check";
    const auto list = portal.requestsFor("get_ordered_list").front();
    // Both spellings of the asterisk are accepted because a URL may carry it plain or
    // percent-encoded with the same meaning.
    EXPECT_TRUE(list.target.contains("JsHttpRequest=1-xml&type=itv&action=get_ordered_list&genre=*&sortby=number&p=1") ||
                list.target.contains("JsHttpRequest=1-xml&type=itv&action=get_ordered_list&genre=%2A&sortby=number&p=1"));

    // The channel with id "0" received a generated id, which must not collide with one the portal
    // handed out, or two channels would share a link.
    QSet<QString> ids;
    for (const auto &ch : c.channels) ids.insert(*ch.streamId);
    EXPECT_EQ(ids.size(), c.channels.size()) << "generated ids never repeat a usable one";
}

TEST_F(StalkerPortalClientTest, PagingWithoutTotalsStopsAtTheFirstEmptyPage) {
    // Without totals the client cannot work out the page count. The 20 rows fill pages of 14 and
    // 6, and the short second page does not end the list; only an empty one does.
    portal.reportTotals = false;
    for (int i = 1; i <= 20; ++i) portal.channels.push_back(channel(std::to_string(i), std::string("c").append(std::to_string(i))));
    EXPECT_EQ(catalogue().channels.size(), 20);
    EXPECT_EQ(portal.requestsFor("get_ordered_list").size(), 3 + 1) << "two itv pages and the empty third, then vod's empty first";
}

TEST_F(StalkerPortalClientTest, LongListsArePagedToThePortalsPageCount) {
    // 214 full pages hold 2,996 rows, so the last 4 need page 215.
    for (int i = 1; i <= 3000; ++i) portal.channels.push_back(channel(i, std::string("c").append(std::to_string(i))));
    EXPECT_EQ(catalogue().channels.size(), 3000);
    EXPECT_EQ(portal.requestsFor("get_ordered_list").size(), 215 + 1) << "3,000 rows of 14 are 215 pages; then vod's empty first";
    EXPECT_TRUE(lines.filter("list cut").isEmpty());

    // A portal that never runs out of pages is cut at the bound, and says so.
    portal.reportTotals = false;
    portal.server().clearRequests();
    // The third argument bounds the pages read per list. Three pages of 14 give the 42 rows named
    // in the log line, and reaching the bound still counts as a successful load.
    StalkerPortalClient bounded{std::make_shared<HttpClient>(), 3s, 3};
    EXPECT_EQ(catalogue("All", &bounded).channels.size(), 3 * 14);
    EXPECT_EQ(lines.filter("[STALKER] itv list cut at 3 pages (42 rows read); the rest of the catalogue is not loaded").size(), 1)
        << lines.join('\n').toStdString();
}

TEST_F(StalkerPortalClientTest, AnswersAreCappedBySize) {
    portal.channels.push_back(channel("1", "one"));
    portal.padding["get_ordered_list"] = 2 << 20;  // a list page may run to megabytes
    // The padding alone equals the limit for small answers, so together with the JSON around it
    // the body goes over. List pages have a larger limit, which is why the 2 MiB above pass.
    portal.padding["create_link"] = int(StalkerPortalClient::kSmallAnswerBytes);
    EXPECT_EQ(catalogue().channels.size(), 1);
    // The call itself succeeds but carries no link; the reason is found only in the log.
    EXPECT_FALSE(runTask(client.createPortalLink("acc", "live", portalUrl, kMac, "1")).value());
    EXPECT_FALSE(lines.filter("itv/create_link failed: HttpError(tooLarge)").isEmpty()) << lines.join('\n').toStdString();

    portal.padding["handshake"] = int(StalkerPortalClient::kSmallAnswerBytes);
    // The fixture's client already holds a session, so a new one is needed to make the padded
    // handshake matter.
    StalkerPortalClient fresh{std::make_shared<HttpClient>(), 3s};
    EXPECT_TRUE(runTask(fresh.ensurePortalSession(portalUrl, kMac)).isFailure());
}

TEST_F(StalkerPortalClientTest, MoviesAndABrokenVodStep) {
    portal.vodCategories = Json::array({{{"id", "7"}, {"name", "Drama"}}});
    // The first row has no "name", so its title comes from "o_name". The second has neither and is
    // dropped, which leaves one movie.
    portal.movies = Json::array({{{"id", "9"}, {"o_name", "Original"}, {"rating_imdb", 7.5}, {"category_id", "7"}, {"screenshot_uri", "http://art/x.jpg"}, {"actors", "A, B"}},
                                 {{"id", "10"}, {"description", "no name"}}});
    portal.channels.push_back(channel("1", "one"));
    auto c = catalogue();
    ASSERT_EQ(c.movies.size(), 1);
    EXPECT_EQ(c.movies[0].name, "Original");
    EXPECT_DOUBLE_EQ(c.movies[0].rating, 7.5);
    EXPECT_EQ(c.movies[0].cover, "http://art/x.jpg");
    EXPECT_EQ(c.movies[0].cast, "A, B");
    EXPECT_EQ(c.vodCategories, (QList<MediaCategory>{{"7", "Drama"}}));

    EXPECT_TRUE(c.moviesComplete && c.channelsComplete);

    portal.vodBroken = true;
    // Loading again asks the portal afresh. The movies from the first load are not carried over,
    // and moviesComplete tells an empty list caused by a failure from a portal without movies.
    c = catalogue();
    EXPECT_TRUE(c.movies.isEmpty());
    EXPECT_FALSE(c.moviesComplete);
    EXPECT_EQ(c.channels.size(), 1) << "the channels stand without the movies";
    EXPECT_TRUE(c.channelsComplete);
}

TEST_F(StalkerPortalClientTest, AnOddNameCostsNoPageOfTheList) {
    for (int i = 1; i <= 20; ++i) portal.channels.push_back(channel(std::to_string(i), "c" + std::to_string(i)));
    // With 14 rows to a page, index 2 is on the first page and index 16 on the second, so both
    // pages contain a name that a strict parser would reject.
    portal.channels[2]["name"] = "TAB";
    portal.channels[16]["name"] = "SURROGATE";
    portal.rewriteBody = [](QByteArray body) { return body.replace("TAB", "a\tb").replace("SURROGATE", "a\\udc00b"); };
    const auto c = catalogue();
    ASSERT_EQ(c.channels.size(), 20);
    EXPECT_EQ(c.channels[2].name, "a\tb");
    EXPECT_EQ(c.channels[16].name, "a" + QString(QChar(0xFFFD)) + "b");
    EXPECT_EQ(c.channels[19].name, "c20");
}

TEST_F(StalkerPortalClientTest, LinksComeFromTheRememberedCommands) {
    portal.channels.push_back(channel("1", "one"));
    // No catalogue yet: the link loads it first.
    const auto link = runTask(client.createPortalLink("acc", "live", portalUrl, kMac, "1"));
    ASSERT_TRUE(link.isSuccess());
    ASSERT_TRUE(link.value());
    EXPECT_EQ(link.value()->url, "http://stream.example/ch/one") << "the player prefixes are cut";
    EXPECT_EQ(link.value()->headers, magUserAgentHeaders());
    const auto create = portal.requestsFor("create_link").front();
    // The remembered command goes back to the portal whole, prefix and localhost address included.
    // The playable address comes from the portal's answer, not from the command.
    EXPECT_EQ(create.query("cmd"), "ffrt http://localhost/ch/one");
    EXPECT_EQ(create.query("forced_storage"), "undefined");
    EXPECT_TRUE(create.target.mid(create.target.indexOf('?') + 1).startsWith("JsHttpRequest=1-xml&type=itv&action=create_link&cmd="))
        << create.target.toStdString();

    // The catalogue is already loaded, so an unknown id gives an empty link straight away instead
    // of another load; the genre count below proves it.
    EXPECT_FALSE(runTask(client.createPortalLink("acc", "live", portalUrl, kMac, "404")).value());
    EXPECT_FALSE(runTask(client.createPortalLink("acc", "movie", portalUrl, kMac, "1")).value()) << "movies use vod commands";
    EXPECT_EQ(portal.requestsFor("get_genres").size(), 1) << "known commands need no reload";
    // Once cleared, the account has no commands left, which is the state that makes the next link
    // load the catalogue first.
    client.clearCatalogueCache("acc");
    EXPECT_FALSE(client.hasLinkCommands("acc"));
}

TEST_F(StalkerPortalClientTest, ShortGuide) {
    // Timestamps arrive as text or as numbers, and a stop of 0 means no known end. The second row
    // has no name and takes its "t_time" as title; the plain string is skipped, leaving two
    // programmes.
    portal.shortEpg = Json::array({{{"name", "Show"}, {"descr", "About"}, {"start_timestamp", "1700000000"}, {"stop_timestamp", 0}},
                                   {{"t_time", "20:00"}, {"start_timestamp", 1700003600}, {"stop_timestamp", "1700007200"}},
                                   "not a row"});
    const auto programmes = runTask(client.getPortalShortEpg("42", portalUrl, kMac));
    ASSERT_EQ(programmes.size(), 2);
    EXPECT_EQ(programmes[0].title, "Show");
    EXPECT_EQ(programmes[0].description, "About");
    // The portal counts seconds and DateTime microseconds: 1700000000 times 1,000,000.
    EXPECT_EQ(programmes[0].startTime, DateTime::fromMicros(1'700'000'000'000'000LL, true));
    EXPECT_EQ(programmes[0].endTime, std::nullopt);
    EXPECT_EQ(programmes[1].title, "20:00");
    EXPECT_EQ(portal.requestsFor("get_short_epg").front().query("ch_id"), "42");

    portal.handshakeToken = "";
    StalkerPortalClient fresh{std::make_shared<HttpClient>(), 3s};
    EXPECT_TRUE(runTask(fresh.getPortalShortEpg("42", portalUrl, kMac)).isEmpty()) << "no session: an empty guide";
}

TEST(PortalRows, ItemIdsAndArtwork) {
    const auto row = [](const char *json) { return *PortalJson::parse(json); };
    // A row without an id still gets one, even when it is empty. The numbers are pinned because a
    // changed derivation would give the same row a different id.
    EXPECT_EQ(portalItemId(row("{\"cmd\":\"abc\"}").root()), 1440920331);
    EXPECT_EQ(portalItemId(row("{}").root()), 1166136261);
    // Some rows hold the word "null" as text; it counts as no artwork, not as an address.
    EXPECT_EQ(portalArtwork(row("{\"logo\":\"null\"}").root()), std::nullopt);
    EXPECT_EQ(portalArtwork(row("{\"cover\":\"c\"}").root()), "c");
    // A row with nothing but an id is refused, although the caller supplies a stream id and a
    // category.
    EXPECT_FALSE(portalChannelToLiveStream(row("{\"id\":1}").root(), "1", "x"));
}
