/*
 * Checks the records of the content cache: how they are written as JSON, how leniently they are
 * read back, and that the fast decoder gives the same items as the lenient reader. Sample records
 * filled with distinct values feed the round trips, and hand-written JSON covers odd types,
 * missing keys and values that must be refused. The decoder tests run the same texts through both
 * readers, once as plain text and once inside a reference-counted block, where the decoded texts
 * may be slices of the block. There the order matters: decode, call finishSlicing(), and then look
 * at the count or overwrite the bytes.
 */
#include "app/records/CachedRecordDecoder.h"
#include "app/records/CachedRecords.h"
#include "app/records/CompactEntryReader.h"
#include "app/records/EpgRecords.h"
#include "app/records/ServerInfo.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace brevlin;

namespace {

// Milliseconds become microseconds, and false marks the time as local, the kind that the cache
// readers return.
DateTime localMs(int64_t ms) { return DateTime::fromMicros(ms * 1000, false); }

// Fills the optional fields too, so that a round trip which forgets one is noticed. The current
// programme lasts 3,600,000 ms, one hour, and the next one has nothing but a title, which covers
// programmes without times.
LiveStream fullLiveStream() {
    LiveStream s;
    s.name = "News";
    s.url = "http://cdn.example.com/1.ts";
    s.iconUrl = "http://img.example.com/1.png";
    s.categoryId = "7";
    s.streamId = "101";
    s.tvArchive = 1;
    s.tvArchiveDuration = 3;
    s.displayName = "News HD";
    s.channelId = "news.uk";
    s.currentProgramme = TvProgrammeInfo{"Morning", "desc", "news", std::nullopt, localMs(1'700'000'000'000),
                                         localMs(1'700'003'600'000), "en", std::nullopt};
    s.nextProgramme = TvProgrammeInfo{.title = "Noon"};
    s.todayProgrammes = QList<TvProgrammeInfo>{*s.currentProgramme, *s.nextProgramme};
    s.description = "all day";
    s.language = "en";
    s.httpHeaders = QMap<QString, QString>{{"Referer", "http://x"}, {"User-Agent", "VLC"}};
    s.categoryIds = {"7", "9"};
    return s;
}

// The values are given by position, so they must follow the field order of Movie. Most texts
// differ from each other, which makes two swapped fields visible, and the added time ends in 123
// ms to show a loss of milliseconds.
Movie fullMovie() {
    return Movie{"55", "Film", localMs(1'600'000'000'123), "3", 7.5, "plot", "i", "c", "2020-01-01", "yt", "dir",
                 "act", "cast", "drama", "cb", "mkv", "http://b", 603};
}

// Season 2 is present but empty and must stay so instead of vanishing. The second episode has no
// duration, next to a first one that has 2700.
Series fullSeries() {
    Series s{"9", "Show", localMs(1'500'000'000'000), "4", "plot", "icon", "2019", "yt", "dir", "cast", "genre", "cover",
             8.25, {}, "http://backdrop"};
    s.seasonEpisodes[1] = {Episode{"100", "Pilot", "d", "t", "", 1, 1, "mp4", 2700}, Episode{"101", "Two", "", "", "", 1, 2, "mp4", {}}};
    s.seasonEpisodes[2] = {};
    return s;
}

}  // namespace

// Each kind of record goes to JSON and back and must equal its source. For series and live streams
// the text is written a second time and compared as well, which also notices a changed key order.
TEST(CachedRecordsJson, EveryRecordRoundTripsToTheSameText) {
    const DateTime at = localMs(1'700'000'000'000);
    const CachedLiveStream live{fullLiveStream(), "key", at};
    const CachedMovie movie{fullMovie(), "key", at};
    const CachedSeries series{fullSeries(), "key", at};
    const CachedMediaCategory category{{"12", "Sport"}, "key", at, CategoryType::live};

    const auto liveBack = cachedLiveStreamFromJson(toJson(live));
    const auto movieBack = cachedMovieFromJson(toJson(movie));
    const auto seriesBack = cachedSeriesFromJson(toJson(series));
    const auto categoryBack = cachedCategoryFromJson(toJson(category));
    // The results are optionals, so the test stops here before any of them is dereferenced.
    ASSERT_TRUE(liveBack && movieBack && seriesBack && categoryBack);
    EXPECT_EQ(*liveBack, live);
    EXPECT_EQ(*movieBack, movie);
    EXPECT_EQ(*seriesBack, series);
    EXPECT_EQ(*categoryBack, category);
    EXPECT_EQ(toJsonBytes(toJson(*seriesBack)), toJsonBytes(toJson(series)));
    EXPECT_EQ(toJson(*liveBack).dump(), toJson(live).dump());

    // An empty record writes every key, optional ones as null.
    EXPECT_EQ(toJsonBytes(toJson(Movie{})),
              R"({"streamId":"","name":"","added":0,"categoryId":"0","rating":0.0,"description":"","icon":"","cover":"",)"
              R"("releaseDate":"","youtubeTrailer":"","director":"","actors":"","cast":"","genre":"","coverBig":"",)"
              R"("containerExtension":null,"backdropPath":null,"tmdbId":null})");
    // A time before the epoch stays negative: -1 ms is written as -1.
    EXPECT_EQ(toJsonBytes(toJson(CachedMediaCategory{{"1", "A"}, "k", localMs(-1), CategoryType::series})),
              R"({"category":{"id":"1","name":"A"},"accountId":"k","cachedAt":-1,"type":"series"})");
}

// Rounding goes down and not towards zero. -1500 microseconds become -2 ms, where cutting off the
// fraction would give -1, and 1999 microseconds become 1 ms.
TEST(CachedRecordsJson, TimesAreWholeMillisecondsRoundedDown) {
    Movie m;
    m.added = DateTime::fromMicros(-1500, false);  // 1.5 ms before the epoch
    EXPECT_EQ(toJson(m)["added"], -2);
    m.added = DateTime::fromMicros(1999, false);
    EXPECT_EQ(toJson(m)["added"], 1);
}

// A value of the wrong type is converted where that makes sense and otherwise replaced by the
// field's default, so one odd field does not cost the whole entry.
TEST(CachedRecordsJson, LenientValues) {
    const DateTime now = localMs(42'000);
    auto movie = [&](const char *text) { return movieFromJson(Json::parse(text)); };
    auto live = [&](const char *text) { return liveStreamFromJson(Json::parse(text)); };

    EXPECT_EQ(live(R"({"streamId":42,"name":7})")->streamId, "42");
    EXPECT_EQ(live(R"({"name":7})")->name, "7");
    EXPECT_EQ(live(R"({"name":null})")->name, "");
    // The category is the exception among the texts checked here: when absent it becomes "0" and
    // not an empty text.
    EXPECT_EQ(live(R"({})")->categoryId, "0");
    EXPECT_EQ(live(R"({"categoryId":12})")->categoryId, "12");
    EXPECT_EQ(live(R"({"tvArchive":"1"})")->tvArchive, 1);
    // The fraction is cut off, not rounded, so 2.9 gives 2.
    EXPECT_EQ(live(R"({"tvArchive":2.9})")->tvArchive, 2);
    EXPECT_EQ(live(R"({"tvArchive":"x"})")->tvArchive, std::nullopt);
    EXPECT_EQ(live(R"({"tvArchive":1e300})")->tvArchive, std::nullopt);  // no 64-bit integer part
    // Numbers become texts and the null is left out, so three elements give a list of two.
    EXPECT_EQ(live(R"({"categoryIds":[1,"2",null]})")->categoryIds, (QList<Text>{"1", "2"}));
    EXPECT_TRUE(live(R"({})")->categoryIds.isEmpty());
    EXPECT_EQ(live(R"({"httpHeaders":{"X":1}})")->httpHeaders, (QMap<QString, QString>{{"X", "1"}}));

    EXPECT_EQ(movie(R"({"rating":"7.5"})")->rating, 7.5);
    // Infinity and NaN can be parsed as numbers but are not kept as a rating; like the boolean
    // below they give 0.
    EXPECT_EQ(movie(R"({"rating":"Infinity"})")->rating, 0);
    EXPECT_EQ(movie(R"({"rating":"NaN"})")->rating, 0);
    EXPECT_EQ(movie(R"({"rating":true})")->rating, 0);
    EXPECT_EQ(movie(R"({})")->added, localMs(0));
    EXPECT_EQ(movie(R"({"added":"1600000000000"})")->added, localMs(1'600'000'000'000));
    EXPECT_EQ(movie(R"({"tmdbId":"603"})")->tmdbId, 603);

    // The entry has no cachedAt, so the time passed in as now is used, and an empty movie object
    // is enough for an entry.
    auto entry = cachedMovieFromJson(Json::parse(R"({"movie":{},"accountId":5})"), now);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->cachedAt, now);
    EXPECT_EQ(entry->accountId, "5");
    EXPECT_FALSE(entry->cachedAt.isUtc());

    // An unknown type falls back to movie and does not make the entry unreadable.
    EXPECT_EQ(cachedCategoryFromJson(Json::parse(R"({"category":{"id":1},"type":"radio"})"))->type, CategoryType::movie);
    EXPECT_EQ(cachedCategoryFromJson(Json::parse(R"({"category":{"id":1},"type":"live"})"))->category.id, "1");
}

// The cache file is outside the program's control: headers read back pass the same cleaning as a
// freshly parsed playlist's before they can reach a stream request.
TEST(CachedRecordsJson, CachedHeadersAreCleanedAgain) {
    using Headers = QMap<QString, QString>;
    // An empty out means that the stream has no headers at all, which is different from an empty
    // map.
    struct Case {
        const char *what;
        const char *headers;
        std::optional<Headers> out;
    };
    // Carriage return and line feed are removed, not replaced, so "a\r\nHost: evil" stays a single
    // value, "aHost: evil". Forbidden names are matched whatever their case, as the lower-case
    // cookie shows, and a name that is no token loses its whole header.
    const Case cases[] = {
        {"line breaks in a value", R"({"User-Agent":"a\r\nHost: evil"})", Headers{{"User-Agent", "aHost: evil"}}},
        {"forbidden names", R"({"Host":"h","cookie":"c","Content-Length":"1","Referer":"r"})", Headers{{"Referer", "r"}}},
        {"a name that is no token", R"({"X-A\r\nHost":"v","Origin":" o "})", Headers{{"Origin", "o"}}},
        {"nothing left", R"({"User-Agent":"\u0001"})", std::nullopt},
        {"not an object", R"("User-Agent: x")", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The headers text is pasted in as raw JSON, which lets a case supply something other than
        // an object.
        const auto s = liveStreamFromJson(Json::parse(std::string(R"({"httpHeaders":)") + c.headers + "}"));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->httpHeaders, c.out);
    }
}

TEST(CachedRecordsJson, UnreadableEntries) {
    // One bad part refuses the whole entry: a time out of range, or a programme or episode that is
    // not an object. This is where leniency ends, since a wrong scalar in most other fields is
    // merely converted.
    const char *unreadable[] = {
        R"({"liveStream":"text"})",
        R"({"movie":[1]})",
        R"({"accountId":"k"})",
        R"({"movie":{},"cachedAt":8640000000000001})",
        R"({"movie":{"added":-8640000000000001}})",
        R"({"movie":{"added":8000000000000000}})",  // in the range JSON allows, past year 9999
        R"({"liveStream":{"currentProgramme":"now"}})",
        R"({"liveStream":{"todayProgrammes":[{},3]}})",
        R"({"liveStream":{"nextProgramme":{"startTime":9e18}}})",
        R"({"series":{"seasonEpisodes":{"1":[{},"x"]}}})",
        R"([])",
    };
    // Each text is offered to all three readers. Those whose own key is missing have to refuse it
    // as well, so a single success fails the check.
    for (const char *text : unreadable) {
        const Json j = Json::parse(text);
        EXPECT_FALSE(cachedMovieFromJson(j) || cachedLiveStreamFromJson(j) || cachedSeriesFromJson(j)) << text;
    }
}

// Four keys give three seasons. "x" is no number and is dropped with its episodes, while null
// keeps season 3 as an empty list. An episode without a season number takes the key's, but a
// number of its own wins: the one under key 1 says "4" and stays filed under 1.
TEST(CachedRecordsJson, SeasonKeysAndEpisodeFallbacks) {
    auto s = seriesFromJson(Json::parse(
        R"({"seasonEpisodes":{"2":[{"id":5}],"x":[{"id":6}],"3":null,"1":[{"seasonNumber":"4","episodeNumber":"2","durationSecs":60}]}})"));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->seasonEpisodes.size(), 3u);
    EXPECT_EQ(s->seasonEpisodes.at(2).at(0).seasonNumber, 2);  // falls back to its key
    EXPECT_EQ(s->seasonEpisodes.at(2).at(0).episodeNumber, 0);
    EXPECT_EQ(s->seasonEpisodes.at(2).at(0).durationSecs, std::nullopt);
    EXPECT_TRUE(s->seasonEpisodes.at(3).isEmpty());
    EXPECT_EQ(s->seasonEpisodes.at(1).at(0).seasonNumber, 4);
    EXPECT_EQ(s->seasonEpisodes.at(1).at(0).durationSecs, 60);
    EXPECT_TRUE(seriesFromJson(Json::parse("{}"))->seasonEpisodes.empty());
}

// Equality is looser than comparing all fields. Guide data ignores what its programmes contain but
// tells an empty list from a filled one, and server info ignores the message and the output
// formats while the port counts. A single programme is strict: a missing description differs from
// an empty one.
TEST(GuideAndServerRecords, Equality) {
    const EpgProgram a{"News", std::nullopt, localMs(0), localMs(1000)};
    const EpgData one = EpgData::of("c1", "Channel", {a});
    EpgData sameKeyOtherProgrammes = EpgData::of("c1", "Channel", {EpgProgram{"Other"}});
    EXPECT_EQ(one, sameKeyOtherProgrammes);
    EXPECT_NE(one, EpgData::of("c1", "Channel", {}));
    EXPECT_NE(one, EpgData::of("c2", "Channel", {a}));
    EXPECT_NE(a, (EpgProgram{"News", "", localMs(0), localMs(1000)}));
    EXPECT_EQ(one.textForm(), "EpgData(channelId: c1, channelName: Channel, hasEpgData: true, programs: 1)");

    ServerInfo s;
    s.status = "Active";
    s.port = "80";
    ServerInfo other = s;
    other.message = "hello";
    other.allowedOutputFormats = {"ts"};
    EXPECT_EQ(s, other);
    other.port = "8080";
    EXPECT_NE(s, other);
    EXPECT_EQ(s.textForm(),
              "ServerInfo(status: Active, expDate: null, maxConnections: null, activeCons: null, auth: null, url: null, port: 80)");
}

TEST(ContentTypes, TextFormNamesTheEnumeration) { EXPECT_EQ(textForm(StreamType::movie), "StreamType.movie"); }

// A block as an opened box's entries are held in, kept for the test's checks by the test's own
// reference: overwrite() poisons its bytes once the decoder is done, so a record that kept a
// view of them instead of a counted slice or a copy reads garbage.
struct TestBlock : SharedBlock {
    explicit TestBlock(std::string content) : bytes(std::move(content)) {
        // The block is a local object of the test, so dropping a reference must not try to release
        // its memory.
        free = [](SharedBlock *) noexcept {};
        // Points into this object's own string, so the block must stay where it was built and its
        // bytes must not be reallocated.
        base = bytes.data();
    }
    // One reference is the test's own. A higher count means a text still holds the block, a lower
    // one that it was released too often. Decoded items must therefore be destroyed first, which
    // declaring them after the block ensures.
    ~TestBlock() { EXPECT_EQ(refs.load(), 1) << "a text of the block was leaked or released twice"; }
    void overwrite() {
        // Texts that slice the block keep it, and so its bytes: only an unshared block changes.
        if (refs.load() == 1) std::fill(bytes.begin(), bytes.end(), '#');
    }
    std::string bytes;
};

// The cache's reads decode entries with the fast decoder; whatever shape an entry has, it must
// give the item (or none) that the lenient reader gives, including for entries it leaves to it.
TEST(CachedRecordDecoder, AgreesWithTheLenientReader) {
    const DateTime at = localMs(1'700'000'000'000);
    auto dump = [](const Json &j) { return std::string(toJsonBytes(j).constData()); };
    LiveStream bare;
    bare.name = "Bare";
    Series withSeasons = fullSeries();
    // The first two are the form the cache writes, one full and one empty. The rest vary types,
    // escapes, spacing, repeated keys and number forms, and include broken JSON, for which both
    // readers must give nothing.
    const std::vector<std::string> movies = {
        dump(toJson(CachedMovie{fullMovie(), "key", at})),
        dump(toJson(CachedMovie{Movie{}, "key", at})),
        R"({"movie":{"streamId":"1","name":"caf\u00e9 \ud83c\udfac","rating":7,"added":1600000000000},"cachedAt":5})",
        R"({"movie":{"streamId":42,"name":"n"}})",                // a number where a text belongs
        R"({"movie":{"rating":"7.5","tmdbId":"603"}})",           // texts where numbers belong
        R"({"movie":{"rating":-0,"tmdbId":2.9}})",
        R"({"movie":{"rating":-0.0}})",
        R"({"movie":{"name":"a","name":"b"}})",                   // a repeated key: the last one counts
        R"({"movie":{"name":"a"},"movie":{"streamId":"2"}})",
        R"({"movie":{"categoryId":null,"containerExtension":null}})",
        R"({"movie":{"added":8000000000000000}})",               // past year 9999: unreadable
        R"({"movie":{},"cachedAt":8640000000000001})",
        R"({"movie":{"name":"\ud800"}})",                         // a lone surrogate: no JSON text
        R"({"movie":{"name":"x"}} trailing)",
        R"({"movie":[1]})",
        R"({"accountId":"k"})",
        R"([])",
        "",
        "{not json",
        // The compact road's edges: what it reads itself must match, what it leaves must reach
        // the roads that decide.
        R"({"movie":{"streamId":"1","name":"a \"b\" \\ \/ \b\f\n\r\t, escaped and long enough to share"}})",
        R"({ "movie" : {"streamId" : "1", "name":"spaced"} })",
        "{\"movie\":{\"name\":\"a\x01 raw control character\"}}",
        R"({"movie":{"na\u006de":"an escaped key"}})",
        R"({"movie":{"rating":1e1,"tmdbId":12345678901234567890}})",
        R"({"movie":{"rating":1.5e400}})",
        R"({"movie":{"rating":01}})",
        R"({"movie":{"rating":7.25,"added":-5,"tmdbId":-0}})",
        R"({"movie":{"extra":{"x":1},"name":"n"}})",
        R"({"movie":{"extra":true,"more":false,"none":null,"n":-1.5E-3,"name":"n"},"accountId":"k","cachedAt":null})",
        R"({"movie":{"name":"x"},"cachedAt":1.5})",
        R"({"movie":{"name":"x"},"other":[1,2]})",
        R"({"movie":{"name":"x"})",
        R"({"movie":{"name":"unterminated)",
    };
    // Live streams add nested programmes, lists and headers. The headers must come out cleaned
    // here too, so the line break and Host case is repeated for the decoder.
    const std::vector<std::string> live = {
        dump(toJson(CachedLiveStream{fullLiveStream(), "key", at})),
        dump(toJson(CachedLiveStream{bare, "key", at})),
        R"({"liveStream":{"categoryIds":[1,"2",null],"httpHeaders":{"X":1}}})",
        R"({"liveStream":{"categoryIds":"7","httpHeaders":"User-Agent: x"}})",
        R"({"liveStream":{"httpHeaders":{"User-Agent":"a\r\nHost: evil","Host":"h"},"tvArchive":"1"}})",
        R"({"liveStream":{"todayProgrammes":[{"title":"a"},3]}})",
        R"({"liveStream":{"currentProgramme":{"startTime":9000000000000000000}}})",
        R"({"liveStream":{"description":null,"language":"en","todayProgrammes":[]}})",
        R"({"liveStream":{"todayProgrammes":[{"title":"a","startTime":1700000000000},{"title":null,"stopTime":null}],"categoryIds":[null,"a long category id 17"],"currentProgramme":null}})",
        R"({"liveStream":{"httpHeaders":null,"description":"d","tvArchive":null,"tvArchiveDuration":7,"nextProgramme":{"rating":"PG"}}})",
        R"({"liveStream":{"httpHeaders":{},"categoryIds":[]}})",
    };
    // The keys "1" and " 1" differ by a blank; whatever the lenient reader makes of the pair, the
    // decoder has to make the same.
    const std::vector<std::string> series = {
        dump(toJson(CachedSeries{withSeasons, "key", at})),
        R"({"series":{"seasonEpisodes":{"2":[{"id":5}],"x":[{"id":6}],"3":null,"1":[{"seasonNumber":"4"}]}}})",
        R"({"series":{"seasonEpisodes":{"1":[{"id":"a"}]," 1":[{"id":"b"}]}}})",
        R"({"series":{"seasonEpisodes":{"1":[{},"x"]}}})",
        R"({"series":{"seasonEpisodes":"none","rating":8}})",
        R"({"series":{"seasonEpisodes":{},"rating":4,"categoryId":null}})",
        R"({"series":{"seasonEpisodes":null,"added":1600000000000}})",
    };
    const std::vector<std::string> categories = {
        dump(toJson(CachedMediaCategory{{"12", "Sport"}, "key", at, CategoryType::live})),
        R"({"category":{"id":1,"name":null},"type":"radio"})",
        R"({"category":{"id":"1"},"cachedAt":"soon"})",
        R"({"category":{"id":"1","name":"N"},"accountId":"k","cachedAt":5,"type":"live"})",
        R"({"category":{"id":"1","id":"2"}})",
    };

    // One decoder serves all the texts, so anything left over from one entry would show up in the
    // next.
    CachedRecordDecoder decoder;
    // Each text also as an opened box holds it: in a shared block, its texts sliced from there.
    auto agree = [&](const std::vector<std::string> &texts, auto decode, auto fromJson, auto item) {
        for (const auto &text : texts) {
            // Text that does not parse counts as no item, the same result as an entry the reader
            // refuses.
            auto j = parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
            auto e = j ? fromJson(*j, DateTime::now()) : std::nullopt;
            // Only the item is taken out of the entry for comparison; the entry's own cachedAt may
            // be the current time and is not something the decoder returns.
            const auto expected = e ? std::optional((*e).*item) : std::nullopt;
            EXPECT_EQ((decoder.*decode)(text, nullptr), expected) << text;
            // The text starts at offset 3 and is followed by 64 more bytes of the block. Its end
            // is thus known from the view's length alone, with no NUL there, and positions counted
            // from the block's start differ from those in the text.
            TestBlock block("pre" + text + std::string(64, 'x'));
            const std::string_view inBlock(block.base + 3, text.size());
            auto fromBlock = (decoder.*decode)(inBlock, &block);
            // Comes before the overwrite, which looks at the reference count to decide whether the
            // bytes may be changed.
            decoder.finishSlicing();
            block.overwrite();  // the item's texts must hold copies or references of their own
            EXPECT_EQ(fromBlock, expected) << text;
        }
    };
    // Each call pairs a decoder method with the lenient reader of the same kind and names the
    // member that holds the item.
    agree(movies, &CachedRecordDecoder::movie, cachedMovieFromJson, &CachedMovie::movie);
    agree(live, &CachedRecordDecoder::liveStream, cachedLiveStreamFromJson, &CachedLiveStream::liveStream);
    agree(series, &CachedRecordDecoder::series, cachedSeriesFromJson, &CachedSeries::series);
    agree(categories, &CachedRecordDecoder::category, cachedCategoryFromJson, &CachedMediaCategory::category);

    // Families of unreadable entries, each in three shapes so that every road has to decide it:
    // the compact form, a spaced one the compact road leaves, and one with a number where a text
    // belongs, which only the lenient reader takes. Every road refuses them, in a block or not.
    {
        struct Family {
            const char *fault;
            std::string field;  // a member of the movie, or empty
            std::string entry;  // a member of the entry, or empty
            std::string tail;   // bytes after the entry
        };
        using namespace std::string_literals;
        // The NUL cases use string literals with the s suffix, because a plain C string would end
        // at the NUL and the byte under test would be lost.
        const Family families[] = {
            {"a time beyond 64 bits", R"("added":99999999999999999999)", "", ""},
            {"a time beyond 64 bits, negative", R"("added":-99999999999999999999)", "", ""},
            {"a time past the signed range", R"("added":18446744073709551615)", "", ""},
            {"a time as a real beyond 64 bits", R"("added":1e20)", "", ""},
            {"a time as a text beyond 64 bits", R"("added":"99999999999999999999")", "", ""},
            {"a cache time beyond 64 bits", "", R"("cachedAt":99999999999999999999)", ""},
            {"an unknown key past the doubles' range", R"("x":1e400)", "", ""},
            {"an unknown key past the doubles' range, negative", R"("x":-1e400)", "", ""},
            {"an unknown key with an integer past the doubles' range", R"("x":1)" + std::string(400, '0'), "", ""},
            {"an unknown entry key past the doubles' range", "", R"("x":1e400)", ""},
            {"text after the entry", "", "", " x"},
            {"a second value after the entry", "", "", "{}"},
            {"a NUL byte after the entry", "", "", "\0"s},
            {"a NUL byte and more after the entry", "", "", "\0{\"movie\":{}}"s},
            {"a NUL byte after a blank", "", "", "\n\0"s},
        };
        // A comma is put in front of a member that is not empty, which keeps the surrounding JSON
        // well formed. For the field "added":1e20 the first shape becomes
        // {"movie":{"name":"n","added":1e20}}, so the refusal comes from the time and not from the
        // syntax.
        const auto shapes = [](const Family &f) {
            const std::string field = f.field.empty() ? "" : "," + f.field;
            const std::string entry = f.entry.empty() ? "" : "," + f.entry;
            return std::vector<std::string>{
                R"({"movie":{"name":"n")" + field + "}" + entry + "}" + f.tail,
                R"({ "movie": {"name": "n")" + field + "}" + entry + " }" + f.tail,
                R"({"movie":{"name":7)" + field + "}" + entry + "}" + f.tail,
            };
        };
        TextSlicer slicer;
        TextArena arena;
        for (const Family &f : families) {
            for (const std::string &text : shapes(f)) {
                SCOPED_TRACE(f.fault + std::string(": ") + text);
                const auto j = parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
                // Either the parser or the reader may be the one to refuse; what counts is that no
                // movie comes out.
                EXPECT_FALSE(j && cachedMovieFromJson(*j)) << "the lenient reader";
                Movie compactOut;
                compact::TextMaking texts{nullptr, slicer, arena};
                // Called directly and not through the decoder, which could pass the text on to
                // another road and hide that this one had accepted it.
                EXPECT_FALSE(compact::readMovie(text, texts, compactOut)) << "the compact road";
                EXPECT_EQ(decoder.movie(text), std::nullopt);
                TestBlock block("pre" + text + std::string(64, 'x'));
                EXPECT_EQ(decoder.movie(std::string_view(block.base + 3, text.size()), &block), std::nullopt);
                decoder.finishSlicing();
            }
        }
        // The other items' times follow the same rule.
        const std::string programme = R"({"liveStream":{"currentProgramme":{"startTime":99999999999999999999}}})";
        EXPECT_EQ(decoder.liveStream(programme), std::nullopt);
        const std::string season = R"({"series":{"name":"n","added":-99999999999999999999}})";
        EXPECT_EQ(decoder.series(season), std::nullopt);
        // The s suffix keeps the final NUL in the string, so this is a complete entry with one
        // byte after it.
        const std::string category = "{\"category\":{\"id\":\"1\"}}\0"s;
        EXPECT_EQ(decoder.category(category), std::nullopt);
    }
    // Decoding the written form is the road the cache takes; the cases above must reach it.
    EXPECT_EQ(decoder.movie(movies[0]), fullMovie());
    {
        // Two long texts without escapes can be slices of the block. The description contains
        // quotes, which are escaped in the JSON, so its bytes there differ from the real text and
        // it cannot be a slice.
        Movie longer = fullMovie();
        longer.name = "A film whose name is long enough to be shared";
        longer.icon = "http://127.0.0.1/posters/a/long/path.png";
        // Escaped, and with more quotes than the keys and values between two texts: the icon
        // after it is still found.
        longer.description = QString("a plot with \"quotes\" in it, so escaped; ").repeated(20);
        const std::string text = dump(toJson(CachedMovie{longer, "key", at}));
        TestBlock block(text + std::string(64, ' '));
        const std::optional<Movie> movie = decoder.movie(std::string_view(block.base, text.size()), &block);
        decoder.finishSlicing();
        ASSERT_TRUE(movie);
        // One reference is the test's, one the name's and one the icon's, which makes 3; the short
        // texts and the description add none.
        EXPECT_EQ(block.refs.load(), 3) << "the two unescaped long texts share the block";
        EXPECT_EQ(*movie, longer);
    }
    // Compared with the original records and not with the lenient reader's result, so an error
    // shared by both readers would be seen here.
    EXPECT_EQ(decoder.series(series[0]), withSeasons);
    EXPECT_EQ(decoder.liveStream(live[0]), fullLiveStream());
}
