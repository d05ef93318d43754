/*
 * Runs XtreamCode clients against a FakePanel on the local host and checks both what they send and
 * what they make of the answers. The fixture hands out clients through a registry; a test sets the
 * panel's reply with serve or serveJson, runs a call to its end with runTask, then reads the
 * result and the recorded requests. Item lists fail on a body that is no JSON list, while detail
 * and account answers turn into empty records. Limits on time and size, cancelling and masked
 * credentials are covered too, and the last tests need no panel.
 */
#include "app/sources/xtream/XtreamClient.h"
#include "app/sources/xtream/XtreamConversions.h"
#include "tests/support/Coro.h"
#include "tests/support/LogCapture.h"
#include "tests/support/xtream/FakePanel.h"

#include <QThread>
#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// A password with every character that breaks an unencoded query.
const QString kPassword = QStringLiteral("p+ss&w=rd#1%");

// gtest builds a new fixture for each test, so recorded requests and replaced replies do not carry
// over. The panel is declared before the registry and therefore outlives it.
class XtreamClientTest : public ::testing::Test {
protected:
    FakePanel panel{QStringLiteral("us er"), kPassword};
    XtreamClientRegistry registry;

    AccountCredentials credentials() const {
        // The extra path and query must not reach a request: the targets checked below start
        // directly at /player_api.php.
        return AccountCredentials{QStringLiteral("us er"), kPassword, panel.serverUrl() + QStringLiteral("/some/path?x=1"),
                                  AccountSourceType::xtream};
    }
    std::shared_ptr<XtreamCode> client() { return registry.getXtreamClient(credentials()).value(); }
    // Gives the newest request the panel has seen, so it has to be read before the next call, and
    // at least one request must have been sent.
    const HttpRequestSeen &lastRequest() { return panel.server().requests().last(); }
};

}  // namespace

TEST_F(XtreamClientTest, CredentialsAreEncodedInEveryRequest) {
    auto c = client();
    auto info = runTask(c->loadServerInformation());
    ASSERT_TRUE(info) << info.failure().message.toStdString();
    EXPECT_EQ(info.value().userInfo.status, "Active");
    // Each special character of kPassword arrives escaped: + as %2B, & as %26, = as %3D, # as %23
    // and % as %25. The space in the user name becomes a plus.
    EXPECT_EQ(lastRequest().target, "/player_api.php?username=us+er&password=p%2Bss%26w%3Drd%231%25");

    auto streams = runTask(c->loadLiveStreams(XtreamCategory{12, "News", std::nullopt}));
    ASSERT_TRUE(streams);
    EXPECT_EQ(streams.value().size(), 4);
    EXPECT_EQ(lastRequest().target,
              "/player_api.php?username=us+er&password=p%2Bss%26w%3Drd%231%25&action=get_live_streams&category_id=12");
    EXPECT_EQ(FakePanel::formValue(lastRequest(), "password"), kPassword);

    // A category without an id means no filter: the parameter is left out, not sent empty.
    ASSERT_TRUE(runTask(c->loadVodStreams(XtreamCategory{std::nullopt, "No id", std::nullopt})));
    EXPECT_FALSE(FakePanel::hasParam(lastRequest(), "category_id"));
    EXPECT_EQ(FakePanel::formValue(lastRequest(), "action"), "get_vod_streams");

    struct Call {
        // The lambdas capture nothing, which lets them convert to plain function pointers. Their
        // coroutines depend on nothing but the client passed in, and that lives until the end of
        // the test.
        QCoro::Task<bool> (*run)(XtreamCode &);
        const char *action;
    };
    const Call calls[] = {
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadLiveCategories()); }, "get_live_categories"},
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadVodCategories()); }, "get_vod_categories"},
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadSeriesCategories()); }, "get_series_categories"},
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadSeries()); }, "get_series"},
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadSeriesInfo(seriesItemForId(7))); }, "get_series_info"},
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadShortEpg(liveItemForStream(101, "k", "n"))); }, "get_short_epg"},
        {[](XtreamCode &x) -> QCoro::Task<bool> { co_return bool(co_await x.loadEpgTable(liveItemForStream(101, "k", "n"))); }, "get_simple_data_table"},
    };
    for (const auto &call : calls) {
        EXPECT_TRUE(runTask(call.run(*c))) << call.action;
        EXPECT_EQ(FakePanel::formValue(lastRequest(), "action"), call.action);
        EXPECT_EQ(FakePanel::formValue(lastRequest(), "username"), "us er") << call.action;
        EXPECT_EQ(FakePanel::formValue(lastRequest(), "password"), kPassword) << call.action;
    }
    // The seven calls send one request each, so the third from the end belongs to the fifth call,
    // get_series_info.
    EXPECT_EQ(FakePanel::formValue(panel.server().requests()[panel.server().requestCount() - 3], "series_id"), "7");
    EXPECT_EQ(FakePanel::formValue(lastRequest(), "stream_id"), "101");
}

TEST_F(XtreamClientTest, ItemListsArriveAsRecordsForTheCatalogueSync) {
    auto c = client();
    auto live = runTask(c->loadLiveStreams());
    auto movies = runTask(c->loadVodStreams());
    auto series = runTask(c->loadSeries(XtreamCategory{20, {}, {}}));
    ASSERT_TRUE(live && movies && series);
    ASSERT_EQ(live.value().size(), 4);
    EXPECT_EQ(live.value()[0].streamId, "101");
    EXPECT_EQ(movies.value().size(), 3);
    EXPECT_EQ(movies.value()[0].streamId, "123");
    EXPECT_EQ(series.value()[2].releaseDate, "2019");
    EXPECT_EQ(FakePanel::formValue(panel.server().requests()[2], "category_id"), "20");
}

TEST_F(XtreamClientTest, RefusedStatusesNameTheCodeWithCredentialsMasked) {
    panel.serve("get_live_streams", HttpReply::text("Unauthorized", "text/html", 401));
    auto r = runTask(client()->loadLiveStreams());
    ASSERT_FALSE(r);
    const QString m = r.failure().message;
    EXPECT_TRUE(m.startsWith("RequestException(Request to http://127.0.0.1:")) << m.toStdString();
    EXPECT_TRUE(m.endsWith(" failed with status code 401.)")) << m.toStdString();
    EXPECT_TRUE(m.contains("username=***&password=***")) << m.toStdString();
    EXPECT_FALSE(m.contains("p+ss") || m.contains("p%2Bss") || m.contains("us+er") || m.contains("us er"));
    EXPECT_EQ(r.failure().kind, HttpErrorKind::httpStatus);
    EXPECT_EQ(r.failure().status, 401);

    panel.serve("get_vod_streams", HttpReply::text("", "text/plain", 204));  // 2xx but not 200
    EXPECT_TRUE(runTask(client()->loadVodStreams()).failure().message.contains("status code 204."));
}

TEST_F(XtreamClientTest, RedirectsAreFollowed) {
    panel.serve("get_live_categories", HttpReply::redirect(panel.serverUrl().toUtf8() + "/player_api.php?username=us+er&password=" +
                                                           formEncode(kPassword) + "&action=get_vod_categories"));
    auto r = runTask(client()->loadLiveCategories());
    ASSERT_TRUE(r) << r.failure().message.toStdString();
    EXPECT_EQ(r.value().size(), 2);  // the redirect target's answer
}

TEST_F(XtreamClientTest, HtmlGivesEmptyDetailsNotFailures) {
    panel.serve("get_series_info", HttpReply::text(FakePanel::fixture("not_json.html"), "text/html"));
    panel.serve("", HttpReply::text(FakePanel::fixture("not_json.html"), "text/html"));
    auto info = runTask(client()->loadSeriesInfo(seriesItemForId(3)));
    ASSERT_TRUE(info);
    EXPECT_TRUE(seriesInfoToSeries(info.value(), "3").seasonEpisodes.empty());
    auto account = runTask(client()->loadServerInformation());
    ASSERT_TRUE(account);
    EXPECT_EQ(toServerInfo(account.value()).status, "unknown");
}

namespace {

// Films 1..count, film `odd` named by the raw JSON text `name` (between its quotes).
QByteArray filmsWithName(int count, int odd, const QByteArray &name) {
    QByteArray body = "[";
    for (int i = 1; i <= count; ++i) {
        // The line break between films is legal JSON white space, so the mending of control
        // characters must apply inside strings and leave this one alone.
        if (i > 1) body += ",\n";
        body += "{\"stream_id\":" + QByteArray::number(i) + ",\"name\":\"" + (i == odd ? name : "Film " + QByteArray::number(i)) +
                "\",\"plot\":\"a plot long enough to make a large list of a few thousand films\"}";
    }
    return body + "]";
}

}  // namespace

TEST_F(XtreamClientTest, AnOddNameCostsAtMostItsOwnCharacters) {
    const QString fffd(QChar(0xFFFD));
    struct Case {
        QByteArray raw;  // as the panel writes it between the quotes
        QString name;
    };
    // Raw control characters survive as themselves, though JSON forbids them inside strings. A
    // surrogate half without its partner becomes one U+FFFD, so udc00 followed by ud800, the wrong
    // way round, gives two. The explicit length 3 keeps the zero byte, which would otherwise end
    // the text.
    const Case cases[] = {
        {"a\tb", "a\tb"},
        {QByteArray("a\0b", 3), QString::fromUtf8("a\0b", 3)},
        {"a\nb\x1f", "a\nb\x1f"},
        {"a\\ud800b", "a" + fffd + "b"},
        {"a\\udc00b", "a" + fffd + "b"},
        {"a\\udc00\\ud800b", "a" + fffd + fffd + "b"},
        {"a\\ud800\\u0041", "a" + fffd + "A"},
        {"a\\ud800", "a" + fffd},
        {"\\ud83d\\ude00\t", QString::fromUtf8("\xF0\x9F\x98\x80\t")},  // a true pair beside a mended tab stays
        {"\\\\ud800\t", "\\ud800\t"},                                    // an escaped backslash is no escape
    };
    for (const auto &c : cases) {
        // Film 4 of 7 gets the odd name and lands at index 3; film 7 is checked as well to show
        // that reading went on past it.
        panel.serveJson("get_vod_streams", filmsWithName(7, 4, c.raw));
        auto films = runTask(client()->loadVodStreams());
        ASSERT_TRUE(films) << c.raw.toStdString() << ": " << films.failure().message.toStdString();
        ASSERT_EQ(films.value().size(), 7) << c.raw.toStdString();
        EXPECT_EQ(films.value()[3].name, c.name) << c.raw.toStdString();
        EXPECT_EQ(films.value()[6].name, "Film 7");
    }

    // A list large enough to be read in slices on a worker.
    const QByteArray large = filmsWithName(3000, 1500, "a\tb");
    ASSERT_GE(large.size(), 131072 * 2);
    panel.serveJson("get_vod_streams", large);
    auto films = runTask(client()->loadVodStreams());
    ASSERT_TRUE(films) << films.failure().message.toStdString();
    ASSERT_EQ(films.value().size(), 3000);
    EXPECT_EQ(films.value()[1499].name, "a\tb");

    // A series' details with a raw tab in its plot keep their episodes.
    QByteArray info = FakePanel::fixture("series_info.json");
    // The search text is nine characters long, so plot + 9 is the first place inside the value. If
    // the fixture's spacing changes, indexOf gives -1 and the next line stops the test before the
    // insert.
    const qsizetype plot = info.indexOf("\"plot\": \"");
    ASSERT_GE(plot, 0);
    info.insert(plot + 9, "\t");
    panel.serveJson("get_series_info", info);
    auto details = runTask(client()->loadSeriesInfo(seriesItemForId(3)));
    ASSERT_TRUE(details);
    EXPECT_FALSE(seriesInfoToSeries(details.value(), "3").seasonEpisodes.empty());
}

TEST_F(XtreamClientTest, AListBodyThatIsNoJsonListFailsTheList) {
    struct Case {
        QByteArray body;
        const char *reason;  // after "answered no JSON list: "; none: an empty list
    };
    // The HTML page and the list that is cut short fail in decoding; a lone text or null is valid
    // JSON but no list. An array without objects passes: 5 and null are dropped, which leaves an
    // empty list.
    const Case cases[] = {
        {FakePanel::fixture("not_json.html"), "Failed to decode JSON body: "},
        {R"([{"stream_id":1,"name":"cut short")", "Failed to decode JSON body: "},
        {R"("maintenance")", "Expected a list value."},
        {"null", "Expected a list value."},
        {" [] ", nullptr},
        {"[5, null]", nullptr},
    };
    for (const auto &c : cases) {
        panel.serveJson("get_series", c.body);
        panel.serveJson("get_vod_categories", c.body);
        auto series = runTask(client()->loadSeries());
        auto categories = runTask(client()->loadVodCategories());
        if (!c.reason) {
            ASSERT_TRUE(series && categories) << c.body.toStdString();
            EXPECT_TRUE(series.value().isEmpty() && categories.value().isEmpty());
            continue;
        }
        ASSERT_FALSE(series) << c.body.toStdString();
        EXPECT_EQ(series.failure().kind, HttpErrorKind::badBody);
        const QString prefix = QStringLiteral("FormatException: get_series answered no JSON list: ") + c.reason;
        EXPECT_TRUE(series.failure().message.startsWith(prefix)) << series.failure().message.toStdString();
        ASSERT_FALSE(categories) << c.body.toStdString();
        EXPECT_TRUE(categories.failure().message.startsWith("FormatException: get_vod_categories answered no JSON list: "));
    }
}

TEST_F(XtreamClientTest, InvalidUtf8FailsTheRequest) {
    panel.serve("get_live_streams", HttpReply::json(FakePanel::fixture("invalid_utf8.json")));
    auto r = runTask(client()->loadLiveStreams());
    ASSERT_FALSE(r);
    // A lone surrogate escape costs one character, but a broken byte fails the whole answer, and
    // the message gives its offset.
    EXPECT_EQ(r.failure().message, "FormatException: Invalid UTF-8 byte (at offset 13)");
}

TEST_F(XtreamClientTest, TheCallersLimitAbortsHangingAndTricklingBodies) {
    HttpReply hang;
    hang.hang = true;
    panel.serve("get_live_streams", hang);
    HttpReply trickle = HttpReply::json(FakePanel::fixture("vod_streams.json"));
    trickle.slowBody = true;
    panel.serve("get_vod_streams", trickle);

    QElapsedTimer t;
    t.start();
    // The limit under test is the 300ms in CallOptions, not the 5s given to runTask. The elapsed
    // time checked below stays under both 3 and 5 seconds, so the call ended by its own limit.
    auto r = runTask(client()->loadLiveStreams({}, CallOptions{300ms}), 5s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().kind, HttpErrorKind::timeout);
    EXPECT_TRUE(r.failure().message.contains("timed out")) << r.failure().message.toStdString();
    EXPECT_FALSE(r.failure().message.contains("p%2Bss"));
    EXPECT_LT(t.elapsed(), 3000);
    // Here the body arrives slowly instead of not at all, so the limit must cover the call as a
    // whole and not just the wait for an answer.
    auto slow = runTask(client()->loadVodStreams({}, CallOptions{300ms}), 5s);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.failure().kind, HttpErrorKind::timeout);
}

TEST_F(XtreamClientTest, AGivenUpCallIsAborted) {
    HttpReply hang;
    hang.hang = true;
    panel.serve("get_series", hang);
    Cancellation screenClosed;
    // The lambda holds a copy of the Cancellation, and cancelling it must reach the one in
    // CallOptions, so copies have to share their state. The timer needs a running event loop,
    // which runTask has to provide.
    QTimer::singleShot(100, [screenClosed]() mutable { screenClosed.cancel(); });
    // With a limit of 30s, the cancel after 100ms is what ends the call, hence cancelled and not
    // timeout.
    auto r = runTask(client()->loadSeries({}, CallOptions{30s, screenClosed}), 5s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().kind, HttpErrorKind::cancelled);
}

TEST_F(XtreamClientTest, MissingIdsFailBeforeAnyRequest) {
    // Counted before client() is first called, so creating the client is shown to send nothing
    // either.
    const int before = panel.server().requestCount();
    XtreamLiveStreamItem noId;
    EXPECT_EQ(runTask(client()->loadShortEpg(noId)).failure().message,
              "RequestException(streamId is required for channelEpg requests.)");
    EXPECT_EQ(runTask(client()->loadEpgTable(noId)).failure().message,
              "RequestException(streamId is required for channelEpgTable requests.)");
    EXPECT_EQ(runTask(client()->loadSeriesInfo(XtreamSeriesItem{})).failure().message,
              "RequestException(seriesId is required for seriesInfo requests.)");
    EXPECT_EQ(panel.server().requestCount(), before);
}

TEST_F(XtreamClientTest, AnAccountAnswerOverItsCapFails) {
    // Valid account JSON, padded past the cap: read whole, it would pass as an account.
    const QByteArray account = FakePanel::fixture("account_info.json").trimmed();
    // Dropping the closing brace makes room for one more member, and trimmed() ensures that the
    // brace is the last byte. The padding alone is as long as the cap, so the body as a whole is
    // over it.
    const QByteArray padded = account.left(account.size() - 1) + ",\"pad\":\"" + QByteArray(kAccountInfoBodyCap, 'x') + "\"}";
    // An announced length allows a refusal before the body is read; without one the cap has to
    // hold while the bytes come in.
    for (bool announced : {true, false}) {
        HttpReply reply = HttpReply::json(padded);
        reply.omitLength = !announced;
        panel.serve("", reply);
        auto r = runTask(client()->loadServerInformation());
        ASSERT_FALSE(r) << announced;
        EXPECT_EQ(r.failure().kind, HttpErrorKind::tooLarge);
    }
}

TEST_F(XtreamClientTest, TransportFailuresCarryNoCredentials) {
    AccountCredentials gone{"us er", kPassword, "http://127.0.0.1:1", AccountSourceType::xtream};
    auto r = runTask(registry.getXtreamClient(gone).value()->loadLiveStreams());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().kind, HttpErrorKind::connection);
    EXPECT_FALSE(r.failure().message.contains("p%2Bss") || r.failure().message.contains(kPassword)) << r.failure().message.toStdString();
}

TEST(XtreamRegistry, OneClientPerServerUserAndPassword) {
    XtreamClientRegistry registry;
    const AccountCredentials a{"u", "p1", "http://panel.example.com:8080", AccountSourceType::xtream};
    auto first = registry.getXtreamClient(a).value();
    // Equal shared pointers mean the same client object. A different password alone is enough for
    // a second one.
    EXPECT_EQ(registry.getXtreamClient(a).value(), first);
    AccountCredentials other = a;
    other.password = "p2";
    EXPECT_NE(registry.getXtreamClient(other).value(), first);
    EXPECT_EQ(registry.size(), 2);

    // Capturing starts here so that the refused address accounts for the one line counted below;
    // the refusal also adds no entry to the registry.
    test::LogCapture log;
    auto bad = registry.getXtreamClient(AccountCredentials{"u", "p", "not a url", AccountSourceType::xtream});
    EXPECT_FALSE(bad);
    EXPECT_EQ(registry.size(), 2);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains("❌ XtreamCode initialization failed: ")) << log.lines[0].toStdString();
}

TEST(XtreamAddresses, OriginApiAndGuideUrls) {
    auto creds = [](const char *url) { return AccountCredentials{"u", "p w", QString::fromLatin1(url), AccountSourceType::xtream}; };
    // The origin is the scheme, the lower-cased host and the port, which is written out even where
    // the address leaves it to the default: 443 for https, 80 for http. Without a scheme there is
    // no origin.
    EXPECT_EQ(sourceOrigin(creds("https://Panel.example.com/path?q=1")), "https://panel.example.com:443");
    EXPECT_EQ(sourceOrigin(creds("http://panel.example.com:8080/path?q=1")), "http://panel.example.com:8080");
    EXPECT_EQ(sourceOrigin(creds("http://panel.example.com")), "http://panel.example.com:80");
    EXPECT_EQ(sourceOrigin(creds("http://[::1]:8080")), "http://[::1]:8080");
    EXPECT_EQ(sourceOrigin(creds("panel.example.com")), std::nullopt);
    EXPECT_EQ(xmltvUrl(creds("http://panel.example.com:8080/a/b")), "http://panel.example.com:8080/xmltv.php?username=u&password=p+w");
    // The key keeps the address as given, trailing space included, so two spellings of one server
    // give two keys.
    EXPECT_EQ(xtreamClientKey(creds("http://x ")), "http://x |u|p w");

    XtreamRequester requester("http://h:80", "u", "p");
    // A parameter whose name is already in use replaces the value where it stands; a new name is
    // appended after the action.
    EXPECT_EQ(requester.xtreamActionUrl("get_x", {{"password", "new"}, {"extra", "a b"}}).toString(),
              "http://h:80/player_api.php?username=u&password=new&action=get_x&extra=a+b");
}

TEST(XtreamBodies, LargeBodiesAreReadOnAWorker) {
    // Builds a JSON array of exactly the given size, two brackets with spaces between, and hands
    // it to a parser that ignores it and reports whether it runs off the main thread. The size
    // must be at least 2 for both brackets to fit.
    auto threadOf = [](qsizetype size) {
        QByteArray body(size, ' ');
        body[0] = '[';
        body[size - 1] = ']';
        return runTask(XtreamRequester::parseXtreamBody(body, [](QByteArray b) {
            return ParseResult<bool>{QThread::currentThread() != qApp->thread(), {}};
        }));
    };
    // The boundary is inclusive: 131072 bytes go to a worker, one byte less stays on the main
    // thread.
    EXPECT_TRUE(threadOf(131072).value);
    EXPECT_FALSE(threadOf(131071).value);
    EXPECT_TRUE(runTask(probeBackgroundParsing()));
}
