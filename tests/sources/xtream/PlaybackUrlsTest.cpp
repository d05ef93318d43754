/*
 * Checks the ordered lists of addresses that are tried for live and film streams, built from an
 * account's server origin, user name and password. Order matters as much as content, so the tests
 * compare whole lists or their first entries. The account's address carries a path, and the
 * expected origin shows that it is dropped.
 */
#include "app/sources/xtream/PlaybackUrls.h"

#include "tests/support/xtream/QtPrinters.h"

#include <gtest/gtest.h>

using namespace brevlin;

namespace {
AccountCredentials account(const char *user = "U", const char *pass = "P") {
    return AccountCredentials{QString::fromUtf8(user), QString::fromUtf8(pass), "http://panel.example.com:8080/path", AccountSourceType::xtream};
}
const QString kOrigin = QStringLiteral("http://panel.example.com:8080");
}  // namespace

TEST(PlaybackUrls, LiveCandidatesInTemplateOrder) {
    EXPECT_EQ(liveStreamUrlCandidates(account(), 123),
              (QStringList{kOrigin + "/U/P/123", kOrigin + "/live/U/P/123.ts", kOrigin + "/live/U/P/123.m3u8",
                           kOrigin + "/U/P/123.ts", kOrigin + "/U/P/123.m3u8", kOrigin + "/live/U/P/123"}));
    // A slash or at sign in the password is escaped, so it cannot add path segments, while quotes
    // and parentheses stay as they are.
    EXPECT_EQ(streamCredentials(account("a user", "p@ss/w+rd'(x)")), "a%20user/p%40ss%2Fw%2Brd'(x)");
    EXPECT_EQ(liveStreamUrlCandidates(account(), 1).first(), kOrigin + "/U/P/1");
    EXPECT_EQ(liveStreamUrlCandidates(account("", ""), 1).first(), kOrigin + "///1");
}

TEST(PlaybackUrls, VodCandidatesOwnExtensionsFirst) {
    const QString base = kOrigin + "/movie/U/P/55";
    // The panel's MKV is lower-cased and goes first, then the ten others, then the address without
    // extension: 1 + 10 + 1 = 12.
    QStringList expected{base + ".mkv"};
    for (const char *e : {"mp4", "avi", "ts", "m3u8", "mpg", "mpeg", "flv", "mov", "m4v", "wmv"}) expected << base + '.' + e;
    expected << base;
    EXPECT_EQ(vodStreamUrlCandidates(account(), "MKV", "movie", 55), expected);

    const auto own = vodStreamUrlCandidates(account(), "mp4|mkv", "movie", 55);
    EXPECT_EQ(own.mid(0, 3), (QStringList{base + ".mp4", base + ".mkv", base + ".avi"}));
    EXPECT_EQ(own.size(), 12);
    EXPECT_EQ(vodStreamUrlCandidates(account(), "", "movie", 55).size(), 12);
    EXPECT_EQ(vodStreamUrlCandidates(account(), "", "movie", 55).first(), base + ".mkv");
    EXPECT_EQ(vodStreamUrlCandidates(account(), "webm", "series", 9).first(), kOrigin + "/series/U/P/9.webm");
    // webm is not among the eleven built-in extensions, so it adds one: 1 + 11 + 1 = 13.
    EXPECT_EQ(vodStreamUrlCandidates(account(), "webm", "series", 9).size(), 13);
    EXPECT_EQ(vodStreamUrlCandidates(account(), "", "episode", 9).first(), kOrigin + "/movie/U/P/9.mkv");
}

TEST(PlaybackUrls, ContainerExtensionTexts) {
    struct Case {
        const char *in;
        QStringList out;
    };
    // A question mark cuts off the rest only when text stands before it: .MP4?token=1 gives mp4,
    // but ?x stays whole.
    const Case cases[] = {
        {"mp4|mkv", {"mp4", "mkv"}}, {".MP4?token=1", {"mp4"}}, {"mp4, .mkv ; ts/avi", {"mp4", "mkv", "ts", "avi"}},
        {"mp4|MP4", {"mp4"}},        {"", {}},                  {"?x", {"?x"}},
        {" | ", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(containerExtensions(QString::fromLatin1(c.in)), c.out) << c.in;
}
