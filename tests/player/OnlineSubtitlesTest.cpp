// Online subtitles over the real backend client against the fake backend's "subtitles" function:
// what the search sends and reads, the download's limits, the cache of eight, and the page's
// holder dropping answers of an older search.
#include "app/player/subtitles/SubtitleOverlayController.h"
#include "tests/platform/backend/BackendFixture.h"
#include "tests/support/LogCapture.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Cues are numbered from 1 and start one second apart, each lasting half a second. For i = 61 the
// entry is number 62, from 00:01:01,000 to 00:01:01,500. The hour stays 00 and the minutes wrap at
// 60, so a long text repeats its times from cue 3601 on.
QString srt(int cues) {
    QString out;
    for (int i = 0; i < cues; ++i)
        out += QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%3,500\nLine\n\n")
                   .arg(i + 1)
                   .arg((i / 60) % 60, 2, 10, QChar('0'))
                   .arg(i % 60, 2, 10, QChar('0'));
    return out;
}

// Searches go straight to the service, while downloads pass through the repository and so through
// its cache. Both end in the fake function set up here, which is why the length of `calls` tells
// whether a step needed the backend.
class OnlineSubtitlesTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        client = std::shared_ptr<SupabaseClient>(makeClient());
        // The lambda reads the `client` member each time it is invoked and captures the fixture by
        // pointer, so the service must not be used after the fixture is gone.
        service = std::make_shared<OnlineSubtitleService>(edgeFunctionOver([this] { return std::static_pointer_cast<BackendClient>(client); }));
        repository = std::make_shared<OnlineSubtitleRepository>(service, logger);
        search = std::make_shared<SearchOnlineSubtitles>(service, logger);
        download = std::make_shared<DownloadOnlineSubtitle>(repository);
        // The body is recorded before an answer is chosen. The call is const, so a key that is
        // absent is not inserted on reading: a request must carry "action" and, unless it is a
        // search, a string "id".
        fake.setFunction(QStringLiteral("subtitles"), [this](const FakeCall &call) {
            calls.push_back(call.body);
            if (call.body["action"] == "search") return FakeReply::ok(searchAnswer);
            const QString id = fromStd(call.body["id"].get<std::string>());
            // An id with no entry in `files` gets a valid two-cue text, so plain ids such as "1"
            // or "x" download without any preparation.
            return FakeReply::ok(Json(toStd(files.value(id, srt(2)))));
        });
    }
    static OnlineSubtitle sub(const QString &id) { return OnlineSubtitle{id, QStringLiteral("en"), QStringLiteral("English"), {}, false}; }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<SupabaseClient> client;
    std::shared_ptr<OnlineSubtitleService> service;
    std::shared_ptr<OnlineSubtitleRepository> repository;
    std::shared_ptr<SearchOnlineSubtitles> search;
    std::shared_ptr<DownloadOnlineSubtitle> download;
    std::vector<Json> calls;
    Json searchAnswer = Json{{"subtitles", Json::array()}};
    QMap<QString, QString> files;
    test::LogCapture log;
    QStringList &logLines = log.lines;
};

TEST_F(OnlineSubtitlesTest, SearchSendsTheQueryAndReadsTheAnswerLeniently) {
    // Entries are judged one by one. The numeric id and the bare string are skipped, while the
    // others survive with defaults: an absent label takes the language, the number 5 becomes the
    // text "5", and a hearingImpaired that is not a boolean reads as false.
    searchAnswer = Json::parse(R"({"subtitles": [
        {"id": "a", "language": "de", "label": "Deutsch", "release": "Film.2020", "hearingImpaired": true},
        {"id": 7, "language": "en"},
        {"id": "b", "language": "en"},
        "junk",
        {"id": "c", "language": 5, "hearingImpaired": "yes"}]})");
    // The title is sent trimmed and the blank cast is left out of the request. German asks for
    // English as well; for English itself the list holds one entry, not a duplicate.
    OnlineSubtitleQuery q{.tmdbId = 42, .title = "  Film ", .year = 2020, .cast = " ", .languages = subtitleLanguagesFor("de")};
    auto r = runTask(search->call(q));
    ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Json::parse(R"({"action": "search", "tmdbId": 42, "title": "Film", "year": 2020,
                                        "languages": ["de", "en"], "allLanguages": true})"));
    const std::vector<OnlineSubtitle> want = {{"a", "de", "Deutsch", "Film.2020", true}, {"b", "en", "en", "", false}, {"c", "5", "5", "", false}};
    EXPECT_EQ(r.value(), want);
    EXPECT_EQ(subtitleLanguagesFor("en"), QStringList{"en"});

    // Nothing to search for: no request.
    EXPECT_TRUE(runTask(search->call(OnlineSubtitleQuery{.title = "  "})).value().empty());
    EXPECT_EQ(calls.size(), 1u);

    // An array at the top level, in place of an object with "subtitles", fails the whole search.
    // The caller gets a short message and the detail goes to the log.
    searchAnswer = Json::array();
    auto bad = runTask(search->call(q));
    ASSERT_FALSE(bad.isSuccess());
    EXPECT_EQ(bad.failure().message, "Subtitle search failed");
    EXPECT_TRUE(logLines.join('\n').contains("Subtitle search failed: Unexpected subtitle search response"));
}

TEST_F(OnlineSubtitlesTest, DownloadLimitsAndTheCacheOfEight) {
    files["big"] = QString(OnlineSubtitleRepository::kMaxCharacters + 1, QLatin1Char('x'));
    // One cue padded with spaces to exactly kMaxCharacters, which must still pass; "big" is one
    // character longer and is refused.
    files["edge"] = srt(1) + QString(OnlineSubtitleRepository::kMaxCharacters - srt(1).size(), QLatin1Char(' '));
    // At about 42 characters a cue this comes to some 830,000 characters. Its refusal carries the
    // same text as the one for "big".
    files["many"] = srt(20001);
    files["empty"] = QStringLiteral("no cues here");
    struct Case {
        const char *id;
        const char *failure;  // empty: success
    };
    const Case cases[] = {{"big", "Subtitle is too large"}, {"edge", ""}, {"many", "Subtitle is too large"}, {"empty", "Subtitle is empty"}};
    for (const auto &c : cases) {
        auto r = runTask(download->call(sub(QString::fromLatin1(c.id))));
        if (*c.failure) {
            ASSERT_FALSE(r.isSuccess()) << c.id;
            EXPECT_EQ(r.failure().message, QString::fromLatin1(c.failure)) << c.id;
        } else {
            EXPECT_TRUE(r.isSuccess()) << c.id;
        }
    }
    EXPECT_EQ(runTask(download->call(std::nullopt)).failure().message, "Subtitle is required");
    // The failure is used up by the next matching request, so the downloads after it succeed. The
    // server's own message "down" is replaced by a fixed text.
    fake.failNext(500, Json{{"message", "down"}}, QStringLiteral("/functions/v1"));
    EXPECT_EQ(runTask(download->call(sub("x"))).failure().message, "Subtitle download failed");

    // Most recent first, the cache holds 8, 7 … 1 after this loop. Asking for "1" makes it 1, 8 …
    // 2, and "9" then gives 9, 1, 8 … 3. The earlier "edge" has been pushed out by these eight.
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(runTask(download->call(sub(QString::number(i)))).isSuccess());
    const size_t before = calls.size();
    ASSERT_TRUE(runTask(download->call(sub("1"))).isSuccess());  // cached: moves to the front
    EXPECT_EQ(calls.size(), before);
    ASSERT_TRUE(runTask(download->call(sub("9"))).isSuccess());  // evicts the least recent, "2"
    const auto ids = repository->cachedIds();
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.front(), "9");
    EXPECT_EQ(ids[1], "1");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), QStringLiteral("2")), 0);
}

TEST_F(OnlineSubtitlesTest, TheHolderDropsALateAnswerAndADownloadOvertakenByARetry) {
    searchAnswer = Json{{"subtitles", Json::array({Json{{"id", "a"}, {"language", "en"}}})}};
    SubtitleOverlayController holder(search, download);
    const OnlineSubtitleQuery q{.title = "Film", .languages = {"en"}};
    holder.search(q);
    ASSERT_TRUE(spinUntil([&] { return !holder.state().results.empty(); }));
    holder.search(q);  // the same query after a success: no second request
    // A wrongly sent second request needs time to arrive; checking the count at once would pass
    // even if one were on its way.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.size(), 1u);

    ASSERT_TRUE(runTask(holder.downloadAndApply(holder.state().results[0])));
    EXPECT_TRUE(holder.state().isActive());
    // The shift is clamped, not refused: 61,000,000 ends at 60,000,000. Clearing the subtitle
    // below also puts the delay back to 0.
    holder.shiftDelay(61'000'000);
    EXPECT_EQ(holder.state().delay, 60'000'000);
    holder.clearOnlineSubtitle();
    EXPECT_FALSE(holder.state().isActive());
    EXPECT_EQ(holder.state().delay, 0);

    // A failed search, then a download that a retry overtakes.
    fake.failNext(500, Json::object(), QStringLiteral("/functions/v1"));
    holder.search(OnlineSubtitleQuery{.title = "Other", .languages = {"en"}});
    ASSERT_TRUE(spinUntil([&] { return holder.state().searchFailed; }));
    // The delay applies to the next matching request, which is the download started below. The
    // download has to begin before retrySearch(), otherwise the search would be the one held back.
    fake.delayNext(300, QStringLiteral("/functions/v1"));
    // `applied` starts as true so that the false expected at the end can only have been written by
    // the coroutine.
    bool applied = true, done = false;
    // The lambda takes references as parameters and captures nothing: the lambda object dies at
    // the end of this statement, while the coroutine is still waiting and would lose its captures.
    [](SubtitleOverlayController &h, bool &out, bool &finished) -> QCoro::Task<void> {
        const OnlineSubtitle late{"late", "en", "en", {}, false};  // named: see the note on g++ 12 in the code
        out = co_await h.downloadAndApply(late);
        finished = true;
    }(holder, applied, done);
    holder.retrySearch();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(applied);
    EXPECT_FALSE(holder.state().isActive());
}

}  // namespace
