/*
 * Checks gzip inflation under a size cap, from the sink that counts bytes to the one-shot
 * gunzipCapped and the piecewise GzipInflater. The inflater hands its output to a callback while
 * it is fed, and finish must be called to learn whether the stream was complete.
 */
#include "app/core/Gzip.h"
#include "tests/support/Gzip.h"

#include <gtest/gtest.h>

using namespace brevlin;

using test::gzipBytes;

TEST(SizeCappedByteSink, ExactLimitAcceptedOneMoreRefused) {
    SizeCappedByteSink sink(10);
    sink.add("12345");
    sink.add("67890");
    // The limit is inclusive: 5 + 5 bytes fill it, and the eleventh byte throws.
    EXPECT_EQ(sink.size(), 10);
    try {
        sink.add("x");
        FAIL();
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), "Decompressed data is over 10 bytes");
    }
    // The default limit is 150 MiB, 150 * 1024 * 1024.
    EXPECT_EQ(SizeCappedByteSink().limit(), 157286400);
}

TEST(Gunzip, TheMagicNeedsThreeBytes) {
    EXPECT_TRUE(isGzipBytes("\x1f\x8b\x08"));
    EXPECT_FALSE(isGzipBytes("\x1f\x8b"));
    EXPECT_FALSE(isGzipBytes("#EXTM3U"));
}

TEST(Gunzip, RoundTripAndConcatenatedMembers) {
    const QByteArray a(100000, 'a'), b = "tail";
    EXPECT_EQ(gunzipCapped(gzipBytes(a)), a);
    // Gzip allows members to follow one another, so inflation must go on after the first trailer.
    EXPECT_EQ(gunzipCapped(gzipBytes(a) + gzipBytes(b)), a + b);
    EXPECT_THROW(gunzipCapped(gzipBytes(a).left(50)), FormatError);
    EXPECT_THROW(gunzipCapped("not gzip at all"), FormatError);
}

TEST(Gunzip, InflatesPiecesWhereverTheyAreCut) {
    // Pieces of 1 and 7 bytes cut headers, blocks, trailers and the boundary between members.
    const QByteArray a = QByteArray("some text ").repeated(3000), b = "tail";
    const QByteArray both = gzipBytes(a) + gzipBytes(b);
    for (qsizetype step : {1, 7, 65536}) {
        SCOPED_TRACE(step);
        QByteArray out;
        GzipInflater inflater([&out](QByteArrayView piece) { out.append(piece.data(), piece.size()); });
        // The last piece is shortened to what is left, as sliced must not run past the end.
        for (qsizetype i = 0; i < both.size(); i += step) inflater.feed(QByteArrayView(both).sliced(i, std::min(step, both.size() - i)));
        EXPECT_NO_THROW(inflater.finish());
        EXPECT_EQ(out, a + b);
    }
    GzipInflater cut([](QByteArrayView) {});
    // Feeding a cut stream does not throw by itself; only finish can tell that the end is missing.
    cut.feed(QByteArrayView(both).first(both.size() - 30));
    EXPECT_THROW(cut.finish(), FormatError);
}

TEST(Gunzip, CapsWhatInflatesNotWhatIsFed) {
    // A few kilobytes that inflate to 8 MiB: refused at a 1 MiB cap.
    const QByteArray bomb = gzipBytes(QByteArray(8 << 20, '\0'));
    ASSERT_LT(bomb.size(), 65536);
    EXPECT_THROW(gunzipCapped(bomb, 1 << 20), FormatError);
    // A cap equal to the inflated size still passes.
    EXPECT_EQ(gunzipCapped(bomb, 8 << 20).size(), 8 << 20);
}
