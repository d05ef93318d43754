/*
 * Feeds small playlist texts to the M3U parser and compares the channels, groups, ids, headers and
 * warnings that come out. Many tests are tables with one irregularity per row, and the row's name
 * is put into the failure message. Those texts go through parse, which sets only the base URL,
 * while the fixture tests call parseM3u directly. The slug, id, decoding and header-cleaning
 * functions are also called on their own, and some parser tests use playlistChannelId to compute
 * the ids they expect.
 */
#include "app/sources/m3u/ChannelHeaders.h"
#include "app/sources/m3u/ChannelIds.h"
#include "app/sources/m3u/M3uParser.h"
#include "tests/support/m3u/M3uFixtures.h"

#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Options other than the base URL keep their defaults. With the default empty base, channel URLs
// come out as written.
ParsedPlaylist parse(const QByteArray &text, QUrl base = {}) {
    M3uParseOptions options;
    options.baseUrl = std::move(base);
    return parseM3u(text, options);
}

// Keeps playlist order and duplicates, so a comparison also checks the order and number of
// channels.
QStringList names(const ParsedPlaylist &p) {
    QStringList out;
    for (const auto &c : p.channels) out.append(c.name);
    return out;
}

}  // namespace

// One irregularity per row: the names and URLs that come out of a small playlist text.
TEST(M3uParser, LinesAndEntriesTable) {
    // The two lists run in parallel, one entry per channel expected; both empty means that the
    // text yields no channel.
    struct Case {
        const char *what;
        QByteArray text;
        QStringList names;
        QStringList urls;
    };
    // The title starts after a comma outside quotes, so "A, B" in an attribute does not cut it. If
    // a quote never closes, the last comma counts: tvg-name="A, B,Last gives "Last". An empty
    // title is numbered by its place among accepted channels, so the one after A is "Channel 2".
    // Only LF ends a line: with a lone CR the URL stays part of the #EXTINF line and no channel
    // results. An entry marked as licensed is dropped with its URL, and the next one is
    // unaffected.
    const Case cases[] = {
        {"missing #EXTM3U header", "#EXTINF:-1,Only\nhttp://u/1\n", {"Only"}, {"http://u/1"}},
        {"comma inside a quoted attribute", "#EXTINF:-1 tvg-name=\"A, B\",Real Title\nhttp://u/1", {"Real Title"}, {"http://u/1"}},
        {"unbalanced quotes take the last comma", "#EXTINF:-1 tvg-name=\"A, B,Last\nhttp://u/1", {"Last"}, {"http://u/1"}},
        {"no comma falls back to tvg-name", "#EXTINF:-1 tvg-name=\"Named\"\nhttp://u/1", {"Named"}, {"http://u/1"}},
        {"empty title counts accepted entries", "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,\nhttp://b", {"A", "Channel 2"}, {"http://a", "http://b"}},
        {"CRLF line ends", "#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n", {"A"}, {"http://a"}},
        {"a lone CR does not split", "#EXTINF:-1,A\rhttp://a\n", {}, {}},
        {"a URL without #EXTINF is ignored", "http://orphan\n#EXTINF:-1,A\nhttp://a", {"A"}, {"http://a"}},
        {"blank lines and comments between", "#EXTINF:-1,A\n\n# note\n   \nhttp://a", {"A"}, {"http://a"}},
        {"license_key attribute drops the entry", "#EXTINF:-1 license_key=\"k\",D\nhttp://d\n#EXTINF:-1,A\nhttp://a", {"A"}, {"http://a"}},
        {"KODIPROP license_type drops the entry",
         "#KODIPROP:inputstream.adaptive.license_type=widevine\n#EXTINF:-1,D\nhttp://d\n#EXTINF:-1,A\nhttp://a", {"A"}, {"http://a"}},
        {"HLS tag ends the parse", "#EXTINF:-1,A\nhttp://a\n#EXTINF:-1,B\nhttp://b\n#EXT-X-ENDLIST\n#EXTINF:-1,C\nhttp://c",
         {"A", "B"}, {"http://a", "http://b"}},
        {"EXT-X-KODIPROP does not end it", "#EXT-X-KODIPROP:inputstream=adaptive\n#EXTINF:-1,A\nhttp://a", {"A"}, {"http://a"}},
        {"a header suffix is cut from the URL", "#EXTINF:-1,A\nhttp://a/1.ts |User-Agent=x", {"A"}, {"http://a/1.ts"}},
        {"a leading bar is part of the URL", "#EXTINF:-1,A\n|http://a", {"A"}, {"|http://a"}},
        {"malformed UTF-8 becomes U+FFFD", "#EXTINF:-1,Caf\xe9\nhttp://a", {QString::fromUtf8("Caf\xef\xbf\xbd")}, {"http://a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = parse(c.text);
        EXPECT_EQ(names(p), c.names);
        QStringList urls;
        for (const auto &ch : p.channels) urls.append(ch.url);
        EXPECT_EQ(urls, c.urls);
    }
}

TEST(M3uParser, HlsManifestOnlyBeforeAnyChannel) {
    // An HLS tag makes the text a manifest only while no channel has been accepted. In the second
    // text A is already there, so the tag merely ends the parse; the third has no HLS tag at all.
    EXPECT_TRUE(parse("#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg.ts").isHlsManifest);
    EXPECT_FALSE(parse("#EXTINF:-1,A\nhttp://a\n#EXT-X-ENDLIST").isHlsManifest);
    EXPECT_FALSE(parse("#EXTM3U\n").isHlsManifest);
}

TEST(M3uParser, AttributesTable) {
    struct Case {
        const char *what;
        QByteArray extinf;
        // An empty optional means that the attribute is absent, which is not the same as an empty
        // string.
        std::optional<QString> icon, displayName, guideId;
    };
    // Attributes are looked for in the whole line, title included. A value needs its closing
    // quote: tvg-id="a,T has none, so there is no id, though the entry itself survives. When a key
    // comes twice in different case, the later value is kept.
    const Case cases[] = {
        {"all three", "#EXTINF:-1 tvg-id=\"g.1\" tvg-name=\"N\" tvg-logo=\"http://l\",T", "http://l", "N", "g.1"},
        {"keys are case-insensitive and later duplicates win", "#EXTINF:-1 tvg-logo=\"a\" TVG-LOGO=\"b\",T", "b", {}, {}},
        {"empty values are absent", "#EXTINF:-1 tvg-id=\"\" tvg-logo=\"\" tvg-name=\"\",T", {}, {}, {}},
        {"pairs without a blank between", "#EXTINF:-1 tvg-id=\"a\"tvg-name=\"b\",T", {}, "b", "a"},
        {"an unclosed value is no attribute", "#EXTINF:-1 tvg-id=\"a,T", {}, {}, {}},
        {"attributes inside the title count", "#EXTINF:-1,T tvg-logo=\"x\"", "x", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The added URL completes the entry, so each row gives exactly one channel, even where no
        // attribute is accepted.
        const auto p = parse(c.extinf + "\nhttp://u");
        ASSERT_EQ(p.channels.size(), 1);
        EXPECT_EQ(p.channels[0].iconUrl, c.icon);
        EXPECT_EQ(p.channels[0].displayName, c.displayName);
        EXPECT_EQ(p.channels[0].channelId, c.guideId);
    }
}

TEST(M3uParser, GroupsAndSlugs) {
    // D and E differ only in where #EXTGRP stands, before or after #EXTINF. F repeats a group that
    // A has already named in second place, to show that it is not listed twice.
    const auto p = parse("#EXTINF:-1 group-title=\"UK;News\",A\nhttp://a\n"
                         "#EXTINF:-1 tvg-group=\"Sports\",B\nhttp://b\n"
                         "#EXTINF:-1,C\nhttp://c\n"
                         "#EXTGRP:Music\n#EXTINF:-1,D\nhttp://d\n"
                         "#EXTINF:-1,E\n#EXTGRP:Music\nhttp://e\n"
                         "#EXTINF:-1 group-title=\"News\",F\nhttp://f\n");
    ASSERT_EQ(p.channels.size(), 6);
    // With several groups the first becomes categoryId and the full list goes to categoryIds. A
    // single group, as for B, leaves that list empty.
    EXPECT_EQ(p.channels[0].categoryId, "uk");
    EXPECT_EQ(p.channels[0].categoryIds, (QList<Text>{"uk", "news"}));
    EXPECT_EQ(p.channels[1].categoryId, "sports");
    EXPECT_TRUE(p.channels[1].categoryIds.isEmpty());
    EXPECT_EQ(p.channels[2].categoryId, "uncategorized");
    EXPECT_EQ(p.channels[3].categoryId, "uncategorized") << "a group before #EXTINF is replaced by its attributes";
    EXPECT_EQ(p.channels[4].categoryId, "music") << "a group after #EXTINF applies when it named none";
    // Groups are listed in order of first appearance and keep their written titles. Six channels
    // give five groups, since D shares C's and F's was already there.
    const QList<MediaCategory> groups{{"uk", "UK"}, {"news", "News"}, {"sports", "Sports"},
                                      {"uncategorized", "Uncategorized"}, {"music", "Music"}};
    EXPECT_EQ(p.groups, groups);

    struct SlugCase {
        QString title;
        QString slug;
    };
    // Letters are lower-cased, and a run of other characters becomes one underscore, dropped at
    // the ends: " UK | Entertainment " gives "uk_entertainment". A title with nothing but blanks
    // or dashes counts as uncategorized. One made only of a non-ASCII letter gets "g_" and eight
    // hex digits instead.
    const SlugCase slugs[] = {
        {QString::fromUtf8("\xc3\xa9"), "g_6c0b6c44"},
        {"   ", "uncategorized"},
        {" UK | Entertainment ", "uk_entertainment"},
        {"--", "uncategorized"},
    };
    for (const auto &c : slugs) EXPECT_EQ(groupSlug(c.title), c.slug) << c.title.toStdString();
    // Here the non-ASCII letters turn into underscores, and eight hex digits are added to the
    // readable part. The pattern checks their form, not their value.
    EXPECT_TRUE(QRegularExpression("^t_rk_kanallar_[0-9a-f]{8}$").match(groupSlug(QString::fromUtf8("T\xc3\xbcrk Kanallar\xc4\xb1"))).hasMatch());
}

TEST(M3uParser, StableIds) {
    // Fixed numbers, so a change in how ids are hashed fails here even if the parser and
    // playlistChannelId still agree with each other.
    EXPECT_EQ(playlistChannelId("abc", "x"), 1837092296);
    EXPECT_EQ(playlistChannelId("abc", "x", QString("abc")), 1559252910);
    EXPECT_EQ(playlistChannelId("abc", "x", QString("")), 1837092296) << "an empty tvg-id is keyed by name";

    // All three share the URL "x". The first two also share a tvg-id and so hash to the same
    // number although their names differ; the third has no tvg-id and is keyed by its name.
    const QByteArray text = "#EXTINF:-1 tvg-id=\"abc\",One\nx\n#EXTINF:-1 tvg-id=\"abc\",Two\nx\n#EXTINF:-1,abc\nx\n";
    const auto first = parse(text);
    ASSERT_EQ(first.channels.size(), 3);
    EXPECT_EQ(first.channels[0].streamId, "1559252910");
    EXPECT_EQ(first.channels[1].streamId, "1559252911") << "a colliding id is raised by one";
    EXPECT_EQ(first.channels[2].streamId, "1837092296");
    // Compares whole channels, so the raised id of the second one must come out the same again as
    // well.
    EXPECT_EQ(parse(text).channels, first.channels) << "a reload gives the same ids";

    // Non-ASCII keys hash their UTF-8, as the text form does.
    const auto utf = parse("#EXTINF:-1,Caf\xc3\xa9\nhttp://a\n");
    EXPECT_EQ(utf.channels[0].streamId, QString::number(playlistChannelId(QString::fromUtf8("Caf\xc3\xa9"), "http://a")));
    // Malformed keys hash what they decode to.
    const auto bad = parse("#EXTINF:-1,Caf\xe9\nhttp://a\n");
    // The lone byte becomes U+FFFD on both sides, so the id matches the name that the channel
    // shows.
    EXPECT_EQ(bad.channels[0].streamId, QString::number(playlistChannelId(QString::fromUtf8("Caf\xe9"), "http://a")));
}

TEST(M3uParser, ChannelsOutliveThePlaylistBytes) {
    ParsedPlaylist p;
    {
        QByteArray bytes = "#EXTINF:-1 tvg-id=\"a.long.guide.id.tv\" tvg-logo=\"http://logos.example/one.png\" "
                           "group-title=\"Long Group Name\",A channel with a long name\n"
                           "http://streams.example/live/one.ts\n";
        p = parseM3u(bytes);
        // Overwrites the buffer before it is freed. A channel that still pointed into it would
        // show x's instead of relying on freed memory to look wrong.
        bytes.fill('x');
    }
    ASSERT_EQ(p.channels.size(), 1);
    const LiveStream copy = p.channels[0];
    // Drops the playlist too, so the copied channel must keep its own hold on its text.
    p = {};
    EXPECT_EQ(copy.name, "A channel with a long name");
    EXPECT_EQ(copy.url, "http://streams.example/live/one.ts");
    EXPECT_EQ(copy.iconUrl, "http://logos.example/one.png");
    EXPECT_EQ(copy.channelId, "a.long.guide.id.tv");
    EXPECT_EQ(copy.categoryId, "long_group_name");
}

TEST(M3uParser, HeadersFromEveryDirective) {
    struct Case {
        const char *what;
        QByteArray text;
        // Headers expected on the first channel; an empty optional means none at all, not an empty
        // map.
        std::optional<HeaderMap> headers;
    };
    // Known keys are matched in any case and come out in one spelling, so both "referrer" and
    // "http-referer" become "Referer". In a bar suffix the pairs are split at "&" and
    // percent-decoded, but "+" stays: "a+b" is unchanged. JSON numbers and booleans become text,
    // so 7 gives "7", while arrays and objects are skipped. Line breaks are removed from a value
    // rather than ending it, so "a\r\nHost: evil" becomes the single value "aHost: evil" and
    // cannot start a header of its own.
    const Case cases[] = {
        {"EXTINF attributes", "#EXTINF:-1 http-user-agent=\"UA\" http-referer=\"R\",A\nhttp://a", HeaderMap{{"User-Agent", "UA"}, {"Referer", "R"}}},
        {"EXTVLCOPT", "#EXTINF:-1,A\n#EXTVLCOPT:http-origin=O\n#EXTVLCOPT:network-caching=1000\nhttp://a", HeaderMap{{"Origin", "O"}}},
        {"bar suffix, percent-decoded, unknown keys dropped", "#EXTINF:-1,A\nhttp://a|user-agent=Mozilla%2F5.0&X-Other=1&referrer=a+b",
         HeaderMap{{"User-Agent", "Mozilla/5.0"}, {"Referer", "a+b"}}},
        {"EXTHTTP JSON", "#EXTINF:-1,A\n#EXTHTTP:{\"user-agent\":\"J\",\"cookie\":\"c=1\",\"origin\":7}\nhttp://a",
         HeaderMap{{"User-Agent", "J"}, {"Origin", "7"}}},
        {"undecodable EXTHTTP is ignored", "#EXTINF:-1,A\n#EXTHTTP:{not json\nhttp://a", std::nullopt},
        {"KODIPROP stream headers", "#EXTINF:-1,A\n#KODIPROP:inputstream.adaptive.stream_headers=Referer=http%3A%2F%2Fr%2F\nhttp://a",
         HeaderMap{{"Referer", "http://r/"}}},
        {"line breaks inside a JSON value are removed", "#EXTINF:-1,A\n#EXTHTTP:{\"User-Agent\":\"a\\r\\nHost: evil\"}\nhttp://a",
         HeaderMap{{"User-Agent", "aHost: evil"}}},
        {"control characters only: no headers", "#EXTINF:-1,A\n#EXTHTTP:{\"User-Agent\":\"\\u0001\\u0007\"}\nhttp://a", std::nullopt},
        {"EXTHTTP arrays and objects are no header values",
         "#EXTINF:-1,A\n#EXTHTTP:{\"User-Agent\":[\"a\"],\"Referer\":{\"r\":1},\"Origin\":true}\nhttp://a",
         HeaderMap{{"Origin", "true"}}},
        {"headers do not leak into the next entry", "#EXTINF:-1,A\n#EXTVLCOPT:user-agent=U\nhttp://a\n#EXTINF:-1,B\nhttp://b", HeaderMap{{"User-Agent", "U"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = parse(c.text);
        ASSERT_GE(p.channels.size(), 1);
        EXPECT_EQ(p.channels[0].httpHeaders, c.headers);
        // Only the last row has a second channel, and it must have no headers.
        if (p.channels.size() > 1) {
            EXPECT_EQ(p.channels[1].httpHeaders, std::nullopt);
        }
    }
}

// Parse workers run on pool threads with less stack than the main thread; one hostile line must
// not exhaust it.
TEST(M3uParser, DeeplyNestedExthttpOnASmallStack) {
    // The value is 10,000 arrays deep. On the 256 KiB stack set below that leaves about 26 bytes
    // per level, less than a function call for each level would need.
    const QByteArray nested = QByteArray(10'000, '[') + QByteArray(10'000, ']');
    const QByteArray text = "#EXTINF:-1,A\n#EXTHTTP:{\"Referer\":\"r\",\"User-Agent\":" + nested + "}\nhttp://a\n";
    ParsedPlaylist p;
    QThread *worker = QThread::create([&] { p = parse(text); });
    // The stack size takes effect only when set before start.
    worker->setStackSize(256 * 1024);
    worker->start();
    // The worker writes p through a reference. Once wait answers true the thread has finished, so
    // p can be read here without a lock.
    ASSERT_TRUE(worker->wait(60'000));
    delete worker;
    ASSERT_EQ(p.channels.size(), 1);
    // The nested array is no header value, but the Referer beside it must survive.
    EXPECT_EQ(p.channels[0].httpHeaders, (HeaderMap{{"Referer", "r"}}));
}

TEST(M3uParser, BadPercentEncodingIsAChannelWarning) {
    // Only the header that cannot be decoded is lost; its neighbour and the channel stay. The
    // warning carries the line of the URL, counted from 1, and names both header and channel.
    const auto p = parse("#EXTINF:-1,A\nhttp://a|User-Agent=bad%zz&Referer=ok\n#EXTINF:-1,B\nhttp://b\n");
    ASSERT_EQ(p.channels.size(), 2);
    EXPECT_EQ(p.channels[0].httpHeaders, (HeaderMap{{"Referer", "ok"}}));
    ASSERT_EQ(p.warnings.size(), 1);
    EXPECT_EQ(p.warnings[0].line, 2);
    EXPECT_TRUE(p.warnings[0].message.contains("User-Agent"));
    EXPECT_TRUE(p.warnings[0].message.contains("\"A\""));

    struct Case {
        QString in;
        std::optional<QString> out;
    };
    // Decoding succeeds whole or gives nothing. "%E2%82%AC" is three bytes that form one
    // character, while "%C3" is the first byte of a pair whose second is missing. "%4" lacks a
    // digit, and input that is not ASCII before decoding is refused as well.
    const Case decodes[] = {{"a%20b", "a b"}, {"a+b", "a+b"}, {"%E2%82%AC", QString::fromUtf8("\xe2\x82\xac")},
                            {"%zz", {}},      {"%4", {}},     {"%C3", {}},
                            {QString::fromUtf8("\xc3\xa9"), {}}};
    for (const auto &c : decodes) EXPECT_EQ(decodeUriComponent(c.in), c.out) << c.in.toStdString();
}

TEST(M3uParser, CleanChannelHeadersTable) {
    struct Case {
        const char *what;
        HeaderMap in;
        std::optional<HeaderMap> out;
    };
    // Unwanted characters are taken out and the rest joined, so "a\r\nSet-Cookie: x" plus a DEL
    // becomes "aSet-Cookie: x". Barred names are matched in any case. A header name must be an
    // HTTP token, which rules out blanks and colons. When no header is left the result is an empty
    // optional, not an empty map.
    const Case cases[] = {
        {"kept, trimmed", {{"User-Agent", " UA "}}, HeaderMap{{"User-Agent", "UA"}}},
        {"line breaks and controls removed", {{"Referer", "a\r\nSet-Cookie: x\x7f"}}, HeaderMap{{"Referer", "aSet-Cookie: x"}}},
        {"Host, Cookie and Content-Length never pass", {{"host", "h"}, {"Cookie", "c"}, {"CONTENT-LENGTH", "1"}}, std::nullopt},
        {"names that are no token are dropped", {{"Bad Name", "v"}, {"X:Y", "v"}, {"Ok", "v"}}, HeaderMap{{"Ok", "v"}}},
        {"empty after cleaning", {{"User-Agent", "\x01\x02"}}, std::nullopt},
        {"Unicode line separators removed", {{"Origin", QString::fromUtf8("o\xe2\x80\xa8rigin")}}, HeaderMap{{"Origin", "origin"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cleanChannelHeaders(c.in), c.out);
    }
}

TEST(M3uParser, RelativeUrlsResolveAgainstThePlaylist) {
    // Resolving drops "all.m3u" and the query, so "channel/1.ts" lands in /lists/, while
    // "/root/2.ts" replaces the whole path.
    const QUrl base("http://provider.example/lists/all.m3u?user=u");
    const auto p = parse("#EXTINF:-1,A\nchannel/1.ts\n#EXTINF:-1,B\n/root/2.ts\n#EXTINF:-1,C\nrtmp://media/3\n#EXTINF:-1,D\nudp://@239.0.0.1:1234\n", base);
    ASSERT_EQ(p.channels.size(), 4);
    EXPECT_EQ(p.channels[0].url, "http://provider.example/lists/channel/1.ts");
    EXPECT_EQ(p.channels[1].url, "http://provider.example/root/2.ts");
    EXPECT_EQ(p.channels[2].url, "rtmp://media/3") << "other schemes are passed on as data";
    EXPECT_EQ(p.channels[3].url, "udp://@239.0.0.1:1234");
    // The id is hashed from the resolved URL, so the same relative line under another base can get
    // another id.
    EXPECT_EQ(p.channels[0].streamId, QString::number(playlistChannelId("A", "http://provider.example/lists/channel/1.ts")));
    EXPECT_EQ(parse("#EXTINF:-1,A\nchannel/1.ts").channels[0].url, "channel/1.ts") << "without a base nothing is resolved";
}

// A line that cannot be resolved stays as written, as it would without a base, so that the
// stream check names it when it is played; it never becomes an empty address.
TEST(M3uParser, UnresolvableLinesStayAsWritten) {
    const QUrl base("http://provider.example/lists/all.m3u");
    struct Case {
        const char *what;
        QByteArray line;
        QString url;
    };
    // A line starting with "//" names a host and takes only the scheme from the base, as the last
    // row shows. The other three have no valid host and port, 808080 being above the limit of
    // 65535, and so come back unchanged.
    const Case cases[] = {
        {"port out of range", "//10.0.0.1:808080/live.m3u8", "//10.0.0.1:808080/live.m3u8"},
        {"blank in the host", "//my host/x", "//my host/x"},
        {"unclosed IPv6 bracket", "//[::1/x", "//[::1/x"},
        {"a sound authority takes the playlist's scheme", "//cdn.example:8080/x", "http://cdn.example:8080/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = parse("#EXTINF:-1,A\n" + c.line + "\n", base);
        ASSERT_EQ(p.channels.size(), 1);
        EXPECT_EQ(p.channels[0].url, c.url);
        // The id follows the URL that the channel ends up with, whether it was resolved or left as
        // written.
        EXPECT_EQ(p.channels[0].streamId, QString::number(playlistChannelId("A", c.url)));
    }
}

TEST(M3uParser, FixtureWithCrlfAndBom) {
    const auto p = parseM3u(m3uFixture("crlf-bom.m3u"));
    EXPECT_EQ(p.epgUrl, "http://guide.example/a.xml.gz") << "x-tvg-url wins, first of its list";
    ASSERT_EQ(p.channels.size(), 2);
    const auto &bbc = p.channels[0];
    EXPECT_EQ(bbc.name, "BBC News HD");
    // The title after the comma and the tvg-name are kept apart: the first is the name, the second
    // the displayName.
    EXPECT_EQ(bbc.displayName, "BBC News");
    EXPECT_EQ(bbc.channelId, "news.uk");
    EXPECT_EQ(bbc.iconUrl, "http://logo.example/bbc.png");
    EXPECT_EQ(bbc.url, "http://streams.example/live/1.ts");
    EXPECT_EQ(bbc.categoryIds, (QList<Text>{"uk", "news"}));
    EXPECT_EQ(p.channels[1].name, QString::fromUtf8("Caf\xc3\xa9 TV"));
    EXPECT_EQ(p.channels[1].categoryId, "uncategorized");
}

TEST(M3uParser, FixtureWithEveryIrregularity) {
    // The base lets relative lines resolve, and uncategorizedName changes only the title of that
    // group; its id stays "uncategorized", as the checks below show.
    const auto p = parseM3u(m3uFixture("irregular.m3u"), {.uncategorizedName = "Other", .baseUrl = QUrl("http://provider.example/lists/all.m3u")});
    // "Channel 4" and "Channel 6" stand in fourth and sixth place, in line with the rule that
    // numbers untitled entries by accepted channels.
    EXPECT_EQ(names(p), (QStringList{"No Id Channel", "Music Box", "Broken Header", "Channel 4", "Title After Last", "Channel 6"}));
    EXPECT_FALSE(p.isHlsManifest);
    EXPECT_EQ(p.epgUrl, std::nullopt);
    const auto &first = p.channels[0];
    EXPECT_EQ(first.streamId, QString::number(playlistChannelId("No Id Channel", "http://streams.example/live/3.ts")));
    EXPECT_EQ(first.httpHeaders, (HeaderMap{{"User-Agent", "Mozilla/5.0 Box"}, {"Referer", "http://portal.example/"}}));
    EXPECT_EQ(first.categoryIds, (QList<Text>{"sports", "live"}));
    EXPECT_EQ(p.channels[1].httpHeaders, (HeaderMap{{"User-Agent", "VLC/3.0"}, {"Referer", "http://ref.example/"}}));
    EXPECT_EQ(p.channels[1].categoryId, "uncategorized");
    EXPECT_EQ(p.channels[2].httpHeaders, (HeaderMap{{"Referer", "http://ok.example/"}}));
    EXPECT_EQ(p.channels[3].url, "http://provider.example/lists/relative/6.m3u8");
    EXPECT_EQ(p.channels[3].httpHeaders, (HeaderMap{{"User-Agent", "Json Agent"}, {"Origin", "42"}}));
    // Exactly one warning for the whole file, so the other irregularities must be absorbed without
    // one.
    ASSERT_EQ(p.warnings.size(), 1);
    EXPECT_EQ(p.warnings[0].line, 18);
    // The first channel's two groups lead the list, which again follows first appearance.
    const QList<MediaCategory> groups{{"sports", "Sports"}, {"live", "Live"}, {"uncategorized", "Other"}, {"kids", "Kids"}, {"news", "News"}};
    EXPECT_EQ(p.groups, groups);
}
