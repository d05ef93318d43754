/*
 * Follows a film's details from the panel's answer to a Movie: fetchVodInfo asks a FakePanel,
 * vodInfoFromJson reads the body and vodInfoToMovie fills the record. Wrong shapes and refused
 * statuses must come back as failures, while certain odd values are repaired or replaced by
 * defaults. A failure text that quotes the request address must hide the password in it.
 */
#include "app/sources/xtream/VodInfoFetcher.h"
#include "app/sources/xtream/XtreamUrls.h"
#include "tests/support/Coro.h"
#include "tests/support/SourcePrinters.h"
#include "tests/support/xtream/FakePanel.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;

TEST(VodInfo, RepairedAndConverted) {
    // The password holds an equals sign so that the target below can prove it is sent as %3D.
    FakePanel panel("user", "se=cret");
    VodInfoFetcher fetcher;
    auto r = runTask(fetcher.fetchVodInfo(panel.serverUrl(), "user", "se=cret", 123));
    ASSERT_TRUE(r) << r.failure().message.toStdString();
    const auto &seen = panel.server().requests().last();
    EXPECT_EQ(seen.target, "/player_api.php?username=user&password=se%3Dcret&action=get_vod_info&vod_id=123");
    EXPECT_EQ(r.value().movieData.containerExtension, "");  // a number there reads as none given

    const Movie m = vodInfoToMovie(r.value());
    EXPECT_EQ(m.streamId, "123");
    EXPECT_EQ(m.name, "The Film");
    EXPECT_EQ(m.releaseDate, "2019-01-01T00:00:00.000");
    EXPECT_EQ(m.description, "The plot");
    EXPECT_EQ(m.icon, "http://img.example.com/img.jpg");
    EXPECT_EQ(m.cover, m.icon);
    EXPECT_EQ(m.coverBig, "http://img.example.com/big.jpg");
    EXPECT_EQ(m.cast, "");  // an empty text is still a value: no fall back to the actors
    EXPECT_EQ(m.rating, 8.7);
    EXPECT_EQ(m.tmdbId, 603);
    EXPECT_EQ(m.backdropPath, "http://img.example.com/bd1.jpg");
    EXPECT_EQ(m.categoryId, "10");
    EXPECT_EQ(m.added, DateTime::fromMicros(1'600'000'000'000'000LL, false));
}

TEST(VodInfo, ReleaseDateRepair) {
    struct Case {
        std::optional<QString> in, out;
    };
    // A year alone becomes the first of January, also when other text follows it, and a full date
    // keeps its time part. The years 0 and 1, an empty text and plain words give no date.
    const Case cases[] = {{"2019", "2019-01-01"}, {" 2019-05-03 ", "2019-05-03"}, {"2019-05-03 10:00:00", "2019-05-03 10:00:00"},
                          {"", std::nullopt},     {"0001-01-01", std::nullopt}, {"0000", std::nullopt},
                          {"2019 (USA)", "2019-01-01"}, {"unknown", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(normalizeReleaseDate(c.in), c.out) << c.in.value_or("none").toStdString();
}

TEST(VodInfo, StrictReadsAndFailures) {
    auto read = [](const char *json) { return vodInfoFromJson(QByteArray(json), 9); };
    EXPECT_EQ(read("[1,2]").failure(), SourceError::of("get_vod_info for 9 gave List<dynamic>, not an object", HttpErrorKind::badBody));
    EXPECT_FALSE(read(R"({"info":{},"movie_data":{"year":2019}})"));  // a year as a number fails the read
    EXPECT_FALSE(read(R"({"info":[],"movie_data":{}})"));
    EXPECT_FALSE(read("not json"));
    // The empty release_date is passed over for releasedate, which also beats the year. A tmdb_id
    // that is no number becomes 0, and the text 7 still counts as a rating.
    auto lenient = read(R"({"info":{"release_date":"","releasedate":"2018-02-03","tmdb_id":"x","rating":"7"},"movie_data":{"year":"2017"}})");
    ASSERT_TRUE(lenient) << lenient.failure().message.toStdString();
    const Movie m = vodInfoToMovie(lenient.value());
    EXPECT_EQ(m.releaseDate, "2018-02-03T00:00:00.000");
    EXPECT_EQ(m.tmdbId, 0);
    EXPECT_EQ(m.rating, 7);
    // With nothing but a year, the record keeps the bare text 2017, without the month and day that
    // normalizeReleaseDate would add.
    EXPECT_EQ(vodInfoToMovie(read(R"({"info":{},"movie_data":{"year":"2017"}})").value()).releaseDate, "2017");

    FakePanel panel("user", "secret");
    // The body of 1000 characters is longer than the 300 a message quotes, so it must be cut and
    // marked with an ellipsis.
    panel.serve("get_vod_info", HttpReply::text(QByteArray(1000, 'x'), "text/html", 404));
    auto r = runTask(VodInfoFetcher().fetchVodInfo(panel.serverUrl(), "user", "secret", 5));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().kind, HttpErrorKind::httpStatus);
    EXPECT_EQ(r.failure().status, 404);
    const QString m404 = r.failure().message;
    EXPECT_TRUE(m404.startsWith("get_vod_info for 5 failed with status 404 at http://127.0.0.1:")) << m404.toStdString();
    EXPECT_TRUE(m404.contains("password=***&action=get_vod_info")) << m404.toStdString();
    EXPECT_FALSE(m404.contains("secret"));
    EXPECT_TRUE(m404.endsWith(" | body: " + QString(300, 'x') + QString::fromUtf8("…")));
}

TEST(VodInfo, MaskPassword) {
    // The escaped ampersand belongs to the password's value and goes with it; the parameters on
    // both sides stay in place.
    EXPECT_EQ(maskPasswordInUrl(QUrl("http://h/p?username=u&password=a%26b&x=1")), "http://h/p?username=u&password=***&x=1");
    EXPECT_EQ(maskPasswordInUrl(QUrl("http://h/p?x=1")), "http://h/p?x=1");
}
