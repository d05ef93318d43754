/*
 * Checks how an address or a downloaded body is sorted before it becomes a playlist. An address
 * can name a stream itself, which is then wrapped as a one-channel playlist. A body is classed by
 * its content, and a worker job inflates it when flagged as gzip, then parses it. The cases share
 * no state, so their order does not matter.
 */
#include "app/core/Gzip.h"
#include "app/sources/m3u/ChannelIds.h"
#include "app/sources/m3u/PlaylistBytes.h"
#include "tests/support/m3u/M3uFixtures.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;

// The path's ending decides, whatever its case: "1.TS?token=abc" is media, while "get.php?x=1.ts"
// ends in ".php" once the query is set aside.
TEST(PlaylistBytes, DirectMediaUrls) {
    struct Case {
        QString url;
        bool direct;
    };
    const Case cases[] = {
        {"http://h/live/1.TS?token=abc", true}, {"http://h/a.mp4", true}, {"https://h/a.mkv", true}, {"http://h/a.avi", true},
        {"http://h/a.MOV", true},               {"http://h/list.m3u", false}, {"http://h/get.php?x=1.ts", false},
        {"http://h/a.ts/", false},              {"not a url %%", false},
    };
    for (const auto &c : cases) EXPECT_EQ(isDirectMediaUrl(c.url), c.direct) << c.url.toStdString();
}

TEST(PlaylistBytes, SingleStreamPlaylist) {
    const auto p = singleStreamPlaylist("http://cdn.example:8080/live/1.ts?x=1", "Other");
    ASSERT_EQ(p.channels.size(), 1);
    EXPECT_EQ(p.channels[0].name, "cdn.example");
    EXPECT_EQ(p.channels[0].url, "http://cdn.example:8080/live/1.ts?x=1");
    EXPECT_EQ(p.channels[0].streamId, QString::number(playlistChannelId("cdn.example", "http://cdn.example:8080/live/1.ts?x=1")));
    EXPECT_EQ(p.channels[0].categoryId, "uncategorized");
    EXPECT_EQ(p.groups, (QList<MediaCategory>{{"uncategorized", "Other"}}));
    EXPECT_FALSE(p.epgUrl);
}

TEST(PlaylistBytes, BodyShapes) {
    // Two transport stream packets of 188 bytes, each opening with the sync byte 0x47. The filler
    // has no NUL in it, so this case does not lean on the NUL one below.
    QByteArray ts(376, '\x11');
    ts[0] = 0x47;
    ts[188] = 0x47;
    struct Case {
        const char *what;
        QByteArray body;
        PlaylistBodyShape shape;
    };
    // The NUL row passes its length because a QByteArray built from a plain C string would stop at
    // the first NUL and keep just "ftyp".
    const Case cases[] = {
        {"playlist after BOM and blanks", "\xef\xbb\xbf \n#EXTM3U\n", PlaylistBodyShape::playlist},
        {"HTML error page", m3uFixture("error-page.html"), PlaylistBodyShape::html},
        {"bare HTML", "  <html><body>blocked</body></html>", PlaylistBodyShape::html},
        {"JSON error", "{\"error\":\"expired\"}", PlaylistBodyShape::text},
        {"plain text", "Account disabled", PlaylistBodyShape::text},
        {"MPEG-TS packets", ts, PlaylistBodyShape::binary},
        {"NUL bytes", QByteArray("ftyp\0\0\0isom", 12), PlaylistBodyShape::binary},
        {"nothing", " \r\n", PlaylistBodyShape::empty},
    };
    for (const auto &c : cases) EXPECT_EQ(playlistBodyShape(c.body), c.shape) << c.what;
}

TEST(PlaylistBytes, WorkerJobInflatesAndJudges) {
    const QByteArray text = m3uFixture("crlf-bom.m3u");
    PlaylistParseJob job{gzipBytes(text), true, {}};
    const auto out = parsePlaylistBytes(job);
    EXPECT_EQ(out.playlist.channels.size(), 2);
    EXPECT_TRUE(out.startsWithHeader);

    // An HLS manifest opens with the same header, so startsWithHeader alone cannot tell it from a
    // channel list.
    const auto hls = parsePlaylistBytes({m3uFixture("hls-media.m3u8"), false, {}});
    EXPECT_TRUE(hls.playlist.isHlsManifest);
    EXPECT_TRUE(hls.startsWithHeader);

    EXPECT_THROW(parsePlaylistBytes({text, true, {}}), FormatError) << "plain bytes sent to the inflater";
    // A small gzip bomb: inflation stops at the cap instead of filling memory.
    const QByteArray bomb = gzipBytes(QByteArray(SizeCappedByteSink::kDefaultLimit + 1, ' '));
    EXPECT_THROW(gunzipPlaylist(bomb), FormatError);
}
