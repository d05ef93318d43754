/*
 * Feeds the panel's JSON answers to the lenient readers and checks the records made from them,
 * with no network involved. A body goes through parseLenientList or runLenientParse with one
 * reader, which gives a value and a list of warnings instead of a failure; functions such as
 * seriesInfoToSeries then convert the larger answers into the app's records. A bad value costs its
 * field and not the item around it. The tests compare warnings as one ordered text, so a change in
 * the order in which fields are read breaks them too.
 */
#include "app/sources/xtream/LenientList.h"
#include "app/sources/xtream/XtreamConversions.h"
#include "app/sources/xtream/XtreamReaders.h"
#include "tests/support/xtream/FakePanel.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;
using brevlin::test::FakePanel;

namespace {

// Item is deduced from the reader, so the function passed in decides both how an object is read
// and what the list holds.
template <typename Item>
ParseResult<QList<Item>> readFixtureList(const char *name, Item (*reader)(const JsonFields &, ParseContext &, const JsonPath &)) {
    return parseLenientList(FakePanel::fixture(name), reader);
}

// Joins the warnings as code@path in the order they were given, so a single comparison covers
// their number, order and place.
std::string codesAt(const QList<ParseWarning> &warnings) {
    QStringList out;
    for (const auto &w : warnings) out << w.code + '@' + w.jsonPath;
    return out.join(", ").toStdString();
}
std::string codes(std::initializer_list<const char *> list) {
    QStringList out;
    for (const char *c : list) out << QString::fromLatin1(c);
    return out.join(", ").toStdString();
}

// The text must be a valid ISO time, because the parse result is dereferenced unchecked.
DateTime utc(const char *iso) { return *DateTime::parseIso(QString::fromLatin1(iso), true); }

}  // namespace

TEST(XtreamCatalogue, CategoriesInEveryShape) {
    auto live = readFixtureList("live_categories.json", &readCategory);
    ASSERT_EQ(live.value.size(), 3);
    EXPECT_EQ(categoryToMediaCategory(live.value[0]), (MediaCategory{"1", "News"}));
    EXPECT_EQ(live.value[1].parentId, 0);
    EXPECT_EQ(categoryToMediaCategory(live.value[2]), (MediaCategory{"0", ""}));

    auto vod = readFixtureList("vod_categories.json", &readCategory);  // an object keyed by id
    ASSERT_EQ(vod.value.size(), 2);
    EXPECT_EQ(vod.value[1].categoryName, "Drama");
    // An object in place of a list is accepted but not silently: its values become the items, and
    // a warning at the root, $, records it.
    EXPECT_EQ(codesAt(vod.warnings), codes({"map_values_list_normalized@$"}));

    auto series = readFixtureList("series_categories.json", &readCategory);  // a single object
    ASSERT_EQ(series.value.size(), 1);
    EXPECT_EQ(series.value[0].categoryId, 20);
    EXPECT_EQ(codesAt(series.warnings), codes({"single_object_list_normalized@$"}));
}

TEST(XtreamCatalogue, LiveStreamsKeepEveryItemDespiteBadFields) {
    auto r = readFixtureList("live_streams.json", &readLiveStreamRecord);
    ASSERT_EQ(r.value.size(), 4);  // the number 5 and the null are not items
    // A bad value warns in the fields the record drops too.
    EXPECT_EQ(codesAt(r.warnings), codes({"invalid_map@$[2]", "int_truncated@$[3].num", "invalid_int@$[3].stream_id",
                                                "invalid_datetime@$[3].added", "invalid_int@$[3].tv_archive",
                                                "int_truncated@$[3].category_id", "invalid_int@$[3].category_ids[1]",
                                                "int_truncated@$[3].category_ids[3]"}));
    const auto &streams = r.value;
    EXPECT_EQ(streams[0].name, "BBC News");
    EXPECT_EQ(streams[0].url, "");
    EXPECT_EQ(streams[0].iconUrl, "http://img.example.com/bbc.png");
    EXPECT_EQ(streams[0].categoryId, "1");
    EXPECT_EQ(streams[0].streamId, "101");
    EXPECT_EQ(streams[0].tvArchive, 1);
    EXPECT_EQ(streams[0].tvArchiveDuration, 7);
    EXPECT_EQ(streams[0].channelId, "bbcnews.uk");
    EXPECT_TRUE(streams[0].categoryIds.isEmpty()) << "the item's category ids are not carried over";
    // Numbers as texts.
    EXPECT_EQ(streams[1].streamId, "102");
    EXPECT_EQ(streams[1].tvArchive, 0);
    EXPECT_EQ(streams[1].iconUrl, "");
    EXPECT_EQ(streams[1].channelId, std::nullopt);
    EXPECT_EQ(streams[2].categoryId, "0");
    EXPECT_EQ(streams[2].streamId, std::nullopt);
    // Bad values leave their fields empty and keep the item.
    EXPECT_EQ(streams[3].name, "123");
    EXPECT_EQ(streams[3].streamId, std::nullopt);
    EXPECT_EQ(streams[3].categoryId, "3");
    EXPECT_EQ(streams[3].tvArchive, std::nullopt);
}

TEST(XtreamCatalogue, MoviesWithTextNumbersAndOneBadValueEach) {
    auto r = readFixtureList("vod_streams.json", &readMovieRecord);
    ASSERT_EQ(r.value.size(), 3);
    const auto &movies = r.value;
    EXPECT_EQ(movies[0].streamId, "123");
    EXPECT_EQ(movies[0].rating, 7.5);
    EXPECT_EQ(movies[0].icon, "http://img.example.com/film.jpg");
    // A film from the list has one picture for all three fields, whereas the film details can
    // bring a separate big cover.
    EXPECT_EQ(movies[0].cover, movies[0].icon);
    EXPECT_EQ(movies[0].coverBig, movies[0].icon);
    EXPECT_EQ(movies[0].containerExtension, "mkv");
    EXPECT_EQ(movies[0].categoryId, "10");
    EXPECT_EQ(movies[0].added, DateTime::fromMicros(1'600'000'000'000'000LL, false));
    EXPECT_FALSE(movies[0].tmdbId);
    EXPECT_EQ(movies[1].rating, 0);
    EXPECT_EQ(movies[1].added, DateTime::fromMicros(0, false));  // the start of the epoch
    // An unreadable id becomes the text 0 in a film, while a live stream with the same fault is
    // left without an id. Code that looks for a missing id has to treat the two kinds differently.
    EXPECT_EQ(movies[2].streamId, "0");
    EXPECT_EQ(movies[2].categoryId, "0");
    EXPECT_EQ(movies[2].containerExtension, std::nullopt);
    EXPECT_EQ(codesAt(r.warnings), codes({"invalid_int@$[2].stream_id", "invalid_double@$[2].rating",
                                           "invalid_datetime@$[2].added", "invalid_int@$[2].category_id"}));
}

TEST(XtreamCatalogue, SeriesReleaseDatesAliasesAndBackdrops) {
    auto r = readFixtureList("series.json", &readSeriesRecord);
    ASSERT_EQ(r.value.size(), 3);
    // Two spellings of one field with different values do not fail the item: one of them is taken,
    // and the conflict is a warning.
    EXPECT_EQ(codesAt(r.warnings), codes({"alias_conflict@$[0].releaseDate"}));
    const auto &series = r.value;
    // Release dates in these records are texts of varying precision: a day here, a full UTC time
    // and a bare year in the next two. Code that uses the field cannot assume one format.
    EXPECT_EQ(series[0].releaseDate, "2020-05-01");
    EXPECT_EQ(series[1].releaseDate, "2020-05-01T10:00:00.000Z");
    EXPECT_EQ(series[0].seriesId, "7");
    EXPECT_EQ(series[0].description, "A plot");
    EXPECT_EQ(series[0].icon, "http://img.example.com/show.jpg");
    EXPECT_EQ(series[0].cover, series[0].icon);
    EXPECT_EQ(series[0].backdropPath, "http://img.example.com/bd.jpg") << "one text is a one-entry list";
    EXPECT_EQ(series[0].rating, 8.1);
    EXPECT_EQ(series[0].added, DateTime::fromMicros(1'700'000'000'000'000LL, false));
    EXPECT_EQ(series[0].categoryId, "20");
    EXPECT_TRUE(series[0].seasonEpisodes.empty());
    EXPECT_EQ(series[1].backdropPath, "http://img.example.com/a.jpg");
    EXPECT_EQ(series[2].releaseDate, "2019");
    EXPECT_EQ(series[2].added, DateTime::fromMicros(0, false));
    EXPECT_EQ(series[2].backdropPath, "");
}

TEST(XtreamCatalogue, BadValuesInFieldsTheRecordsDropStillWarn) {
    // Every field of the item is read in the answer's order, so an answer's warnings do not
    // depend on which fields a record keeps.
    const QByteArray odd = R"([{"num":"x","name":"N","title":[1],"year":{"a":1},"stream_type":["live"],"stream_id":"5.5",
        "series_id":9,"added":"soon","last_modified":"0000-00-00","custom_sid":[2],"direct_source":{},
        "rating_5based":"high","rating":"7.5","episode_run_time":"long","category_id":"7000","thumbnail":[],
        "category_ids":[1,"two",3.5],"releasedate":"2020-01-02","container_extension":5},
        {"category_ids":"4","year":"1999","category_id":-3},{"category_ids":{"x":1}}])";

    auto live = parseLenientList(odd, &readLiveStreamRecord);
    // custom_sid is read as a number for live streams but as a text for films, so the same value
    // [2] gives invalid_int here and invalid_string below.
    EXPECT_EQ(codesAt(live.warnings),
              codes({"invalid_int@$[0].num", "invalid_string@$[0].stream_type", "int_truncated@$[0].stream_id",
                     "invalid_datetime@$[0].added", "invalid_int@$[0].custom_sid", "invalid_string@$[0].direct_source",
                     "invalid_int@$[0].category_ids[1]", "int_truncated@$[0].category_ids[2]", "invalid_string@$[0].thumbnail",
                     "invalid_int@$[2].category_ids"}));
    ASSERT_EQ(live.value.size(), 3);
    // The text 5.5 is cut to 5 and still serves as the id, at the price of a warning.
    EXPECT_EQ(live.value[0].streamId, "5");
    EXPECT_EQ(live.value[0].categoryId, "7000");
    // Negative ids are not refused or replaced; -3 passes through as it is.
    EXPECT_EQ(live.value[1].categoryId, "-3");

    auto movies = parseLenientList(odd, &readMovieRecord);
    // Films read stream_id before num, the other way round from live streams, and the expected
    // text pins that order.
    EXPECT_EQ(codesAt(movies.warnings),
              codes({"int_truncated@$[0].stream_id", "invalid_int@$[0].num", "invalid_string@$[0].title", "invalid_string@$[0].year",
                     "invalid_string@$[0].stream_type", "invalid_double@$[0].rating_5based", "invalid_datetime@$[0].added",
                     "invalid_int@$[0].category_ids[1]", "int_truncated@$[0].category_ids[2]", "invalid_string@$[0].custom_sid",
                     "invalid_string@$[0].direct_source", "invalid_int@$[2].category_ids"}));
    ASSERT_EQ(movies.value.size(), 3);
    // The unreadable rating_5based does not disturb rating, which has its own field. The
    // unreadable added time falls back to the epoch.
    EXPECT_EQ(movies.value[0].rating, 7.5);
    EXPECT_EQ(movies.value[0].containerExtension, "5") << "a number where a text belongs is its decimal text";
    EXPECT_EQ(movies.value[0].added, DateTime::fromMicros(0, false));

    auto series = parseLenientList(odd, &readSeriesRecord);
    EXPECT_EQ(codesAt(series.warnings),
              codes({"invalid_int@$[0].num", "invalid_string@$[0].title", "invalid_string@$[0].year", "invalid_string@$[0].stream_type",
                     "invalid_datetime@$[0].last_modified", "invalid_double@$[0].rating_5based", "invalid_int@$[0].episode_run_time",
                     "invalid_int@$[0].category_ids[1]", "int_truncated@$[0].category_ids[2]", "invalid_int@$[2].category_ids"}));
    ASSERT_EQ(series.value.size(), 3);
    EXPECT_EQ(series.value[0].seriesId, "9");
    EXPECT_EQ(series.value[0].releaseDate, "2020-01-02") << "a release date comes before the year";
    EXPECT_EQ(series.value[1].releaseDate, "1999");
}

TEST(XtreamCatalogue, HtmlWithStatus200IsAnEmptyList) {
    // The parser reports the HTML page as one warning and no items. The client's list calls treat
    // the same fixture as a failure, so code that calls the parser directly cannot tell a bad body
    // from an empty list by the value alone.
    auto r = parseLenientList(FakePanel::fixture("not_json.html"), &readLiveStreamRecord);
    EXPECT_TRUE(r.value.isEmpty());
    EXPECT_EQ(codesAt(r.warnings), codes({"invalid_json@$"}));
}

TEST(XtreamAccountInfo, ServerInfoFromTheAnswer) {
    auto r = runLenientParse(FakePanel::fixture("account_info.json"), &readAccountInfo);
    EXPECT_TRUE(r.warnings.isEmpty());
    const ServerInfo s = toServerInfo(r.value);
    EXPECT_EQ(s.status, "Active");
    // Times reach the record as UTC texts, hence the trailing Z, and a yes-or-no value as the word
    // false, while auth stays a number.
    EXPECT_EQ(s.expDate, "2099-12-31 23:59:59.000Z");
    EXPECT_EQ(s.maxConnections, "2");
    EXPECT_EQ(s.activeCons, "0");
    EXPECT_EQ(s.createdAt, "2020-09-13 12:26:40.000Z");
    EXPECT_EQ(s.auth, 1);
    EXPECT_EQ(s.isTrial, "false");
    EXPECT_EQ(s.message, "Welcome");
    EXPECT_EQ(s.url, "panel.example.com");
    EXPECT_EQ(s.port, "8080");
    EXPECT_EQ(s.httpsPort, "8443");
    EXPECT_EQ(s.serverProtocol, "http");
    EXPECT_EQ(s.timezone, "Europe/London");
    EXPECT_EQ(s.timeNow, "2023-11-14 22:13:20.000Z");
    EXPECT_EQ(s.allowedOutputFormats, (QList<QString>{"m3u8", "ts", "rtmp"}));
}

TEST(XtreamAccountInfo, HtmlGivesAnUnknownLine) {
    auto r = runLenientParse(FakePanel::fixture("not_json.html"), &readAccountInfo);
    // One bad body gives three warnings: decoding fails, then the reader carries on without data
    // and misses both of the objects it expects.
    EXPECT_EQ(codesAt(r.warnings), codes({"invalid_json@$", "missing_object_field@$.user_info",
                                                "missing_object_field@$.server_info"}));
    const ServerInfo s = toServerInfo(r.value);
    EXPECT_EQ(s, ServerInfo{});
    EXPECT_EQ(s.status, "unknown");
}

TEST(XtreamGuide, ShortEpgEntriesBecomeProgrammes) {
    auto r = runLenientParse(FakePanel::fixture("short_epg.json"), &readShortEpg);
    ASSERT_EQ(r.value.entries.size(), 3);
    const EpgData data = shortEpgToEpgData(r.value, "bbcnews.uk", "BBC News");
    EXPECT_TRUE(data.hasEpgData);
    ASSERT_EQ(data.programs.size(), 2);  // the entry without title is dropped
    const auto &p = data.programs[0];
    EXPECT_EQ(p.title, QString::fromUtf8("Café Crème"));
    EXPECT_EQ(p.description, QString::fromUtf8("Un matin à Paris"));
    // Programmes hold local time, so the expected UTC times are converted first; the checks then
    // hold in whatever zone the test runs.
    EXPECT_EQ(p.startTime, utc("2024-05-01T10:00:00Z").toLocal());  // the timestamps win
    EXPECT_EQ(p.endTime, utc("2024-05-01T11:00:00Z").toLocal());
    EXPECT_EQ(data.programs[1].title, "News");
    EXPECT_EQ(data.programs[1].description, std::nullopt);
    EXPECT_EQ(data.programs[1].endTime, utc("2024-05-01T11:30:00Z").toLocal());  // "stop" stands in for "end"

    const DateTime after = utc("2024-05-01T11:40:00Z");
    // The last programme ends at 11:30, so nothing is left at 11:40, while at 11:20 it is still
    // running.
    EXPECT_FALSE(hasCurrentOrUpcomingEntry(data.programs, after));
    EXPECT_TRUE(hasCurrentOrUpcomingEntry(data.programs, utc("2024-05-01T11:20:00Z")));
    // A start without an end counts as still running: this entry began 600 seconds before the time
    // asked about. An entry with neither time, as in the next check, does not count.
    const QList<EpgProgram> startOnly{EpgProgram{"x", {}, after.addSeconds(-600), {}}};
    EXPECT_TRUE(hasCurrentOrUpcomingEntry(startOnly, after));
    EXPECT_FALSE(hasCurrentOrUpcomingEntry({EpgProgram{"x"}}, after));
    EXPECT_FALSE(hasCurrentOrUpcomingEntry({}, after));
}

TEST(XtreamGuide, DataTableAsAnObjectOfEntries) {
    auto r = runLenientParse(FakePanel::fixture("epg_table.json"), &readEpgTable);
    ASSERT_EQ(r.value.entries.size(), 2);
    // Entries taken from an object are numbered by position, so the second one is reported as
    // epg_listings[1] and not under its key.
    EXPECT_EQ(codesAt(r.warnings), codes({"map_values_list_normalized@$.epg_listings", "alias_conflict@$.epg_listings[1].stop_timestamp"}));
    EXPECT_TRUE(r.value.entries[0].nowPlaying);
    EXPECT_FALSE(r.value.entries[0].hasArchive);
    EXPECT_EQ(r.value.entries[0].channelId, "");
    auto p = epgTableEntryToProgramme(r.value.entries[0]);
    EXPECT_EQ(p->title, "Morning Show");
    auto q = epgTableEntryToProgramme(r.value.entries[1]);
    EXPECT_EQ(q->title, "24 Hours");
    EXPECT_EQ(q->endTime, utc("2024-05-01T10:00:00Z").toLocal());
    // A text where the list belongs gives no entries and no failure. A missing field, as in the
    // next line, does not even cause a warning.
    EXPECT_TRUE(runLenientParse(QByteArray(R"({"epg_listings":"none"})"), &readShortEpg).value.entries.isEmpty());
    EXPECT_TRUE(runLenientParse(QByteArray("{}"), &readShortEpg).warnings.isEmpty());
}

TEST(XtreamGuide, Base64TitlesDecodeOnlyWhenPlausible) {
    auto b64 = [](const char *utf8) { return QString::fromLatin1(QByteArray(utf8).toBase64()); };
    struct Case {
        std::optional<QString> in;
        std::optional<QString> out;
    };
    const Case cases[] = {
        {b64("Café Crème"), QString::fromUtf8("Café Crème")},
        {b64("  Padded title  "), "Padded title"},
        {"News", "News"},
        {"24 Hours", "24 Hours"},
        {"TWFn", "TWFn"},  // short and without digits or "=+/": taken as plain
        {QString::fromLatin1(QByteArray("\x01\x02\x03\xff\xfe", 5).toBase64()), QString::fromLatin1(QByteArray("\x01\x02\x03\xff\xfe", 5).toBase64())},
        {b64("tab\tline\nok"), "tab\tline\nok"},
        {b64("bell\x07"), b64("bell\x07")},
        {"   ", "   "},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"SGVsbG8gV29ybGQ", "SGVsbG8gV29ybGQ"},  // length not a multiple of four
        {QString::fromLatin1(QByteArray("\?\?\?>>>").toBase64(QByteArray::Base64UrlEncoding)), "\?\?\?>>>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(decodeBase64Title(c.in), c.out) << (c.in ? c.in->toStdString() : "none");
    }
}

TEST(XtreamSeriesInfoRead, SeasonsDetailsAndEpisodes) {
    auto r = runLenientParse(FakePanel::fixture("series_info.json"), &readSeriesInfo);
    ASSERT_EQ(r.value.seasons.size(), 1);
    EXPECT_EQ(r.value.seasons[0].episodeCount, 2);
    EXPECT_EQ(r.value.info.releaseDate, utc("2020-05-01T00:00:00Z"));
    // A season appears in the path by its key, as in episodes.1, and an episode by its place. Each
    // bad value costs one field: episode 13 stays in the list without its details, and the
    // truncated duration still gives 1800.
    EXPECT_EQ(codesAt(r.warnings), codes({"invalid_map@$.episodes.1[1].info", "int_truncated@$.episodes.2[0].info.duration_secs",
                                           "invalid_int@$.episodes.2[0].id"}));
    const Series s = seriesInfoToSeries(r.value, "7");
    EXPECT_EQ(s.seriesId, "7");
    EXPECT_EQ(s.name, "The Show");
    // The details hold the release date as a parsed time, so the record gets a full UTC text,
    // while a series from the list can carry just the day.
    EXPECT_EQ(s.releaseDate, "2020-05-01T00:00:00.000Z");
    EXPECT_EQ(s.categoryId, "20");
    EXPECT_EQ(s.backdropPath, "http://img.example.com/bd.jpg");
    // The two seasons come from the keys of the episodes object, not from the seasons list, which
    // has a single entry here.
    ASSERT_EQ(s.seasonEpisodes.size(), 2u);
    const auto &one = s.seasonEpisodes.at(1);
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0], (Episode{"12", "Pilot", "First", "http://img.example.com/e1.jpg", "", 1, 1, "mkv", 2700}));
    EXPECT_EQ(one[1].id, "13");
    EXPECT_EQ(one[1].description, "");
    const auto &two = s.seasonEpisodes.at(2);
    // An unreadable episode id becomes 0, so several such episodes would share one id.
    EXPECT_EQ(two[0].id, "0");
    EXPECT_EQ(two[0].seasonNumber, 1);  // the episode's own field, not the key
    EXPECT_EQ(two[0].durationSecs, 1800);
}

TEST(XtreamSeriesInfoRead, OddShapes) {
    // Episodes given as a list have no season keys, so they are dropped with a warning and not put
    // into some season.
    auto listEpisodes = runLenientParse(QByteArray(R"({"info":{},"episodes":[{"id":1}]})"), &readSeriesInfo);
    EXPECT_TRUE(listEpisodes.value.episodes.isEmpty());
    EXPECT_EQ(codesAt(listEpisodes.warnings), codes({"invalid_map@$.episodes"}));

    // Keys are turned into season numbers: 1 and 01 both mean season 1, and the later one replaces
    // the whole list without adding to it. S1 is no number and goes to season 0, so three keys
    // leave two seasons.
    auto keys = runLenientParse(QByteArray(R"({"info":{},"episodes":{"1":[{"id":1}],"01":[{"id":2}],"S1":[{"id":3}]}})"), &readSeriesInfo);
    const Series s = seriesInfoToSeries(keys.value, "1");
    ASSERT_EQ(s.seasonEpisodes.size(), 2u);
    EXPECT_EQ(s.seasonEpisodes.at(1).first().id, "2");  // "01" replaced "1"
    EXPECT_EQ(s.seasonEpisodes.at(0).first().id, "3");

    // A body that is no JSON: an empty record, consistently, not a failure.
    auto html = runLenientParse(FakePanel::fixture("not_json.html"), &readSeriesInfo);
    // An empty answer converts to defaults such as category 0 and the epoch. Whether the body
    // could be read at all shows in the warnings, not in the record.
    const Series empty = seriesInfoToSeries(html.value, "9");
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.categoryId, "0");
    EXPECT_EQ(empty.rating, 0);
    EXPECT_EQ(empty.added, DateTime::fromMicros(0, false));
    EXPECT_TRUE(empty.seasonEpisodes.empty());
    EXPECT_EQ(codesAt(html.warnings), codes({"invalid_json@$", "missing_object_field@$.info"}));
}

TEST(XtreamGuide, WantedChannelsAndLiveItems) {
    // An empty channel id and a missing one are both left out, so four streams give a set of two.
    QList<LiveStream> cached{LiveStream{.channelId = "a"}, LiveStream{.channelId = ""}, LiveStream{}, LiveStream{.channelId = "b"}};
    EXPECT_EQ(wantedGuideChannels(cached), (QSet<QString>{"a", "b"}));
    // These helpers wrap bare ids in the item types that loadShortEpg, loadEpgTable and
    // loadSeriesInfo take.
    const auto item = liveItemForStream(7, "key", "Name");
    EXPECT_EQ(item.streamId, 7);
    EXPECT_EQ(item.epgChannelId, "key");
    EXPECT_EQ(item.name, "Name");
    EXPECT_EQ(seriesItemForId(5).seriesId, 5);
}
