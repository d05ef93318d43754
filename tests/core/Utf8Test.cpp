#include "app/core/Utf8.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace brevlin;

TEST(Utf8, FirstInvalidSequence) {
    // The runs of ASCII are skipped in blocks of 32 and 8: a fault right after a block, or in a
    // block's last bytes, must still be found at its own offset.
    const QByteArray run(37, 'a');
    struct Case {
        const char *what;
        QByteArray bytes;
        int64_t offset;  // -1: valid
    };
    const Case cases[] = {
        {"ASCII", run, -1},
        {"two, three and four bytes", QByteArray("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), -1},
        {"after a long run", run + "\xC3\xA9" + run + "\xFF", 2 * 37 + 2},
        {"lone continuation", "ab\x80", 2},
        {"overlong two bytes", "\xC0\xAF", 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", 0},
        {"surrogate", "x\xED\xA0\x80", 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead byte past F4", "\xF5\x80\x80\x80", 0},
        {"cut short", run + "\xE2\x82", 37},
        {"bad continuation", "\xE2\x28\xA1", 0},
    };
    for (const auto &c : cases) {
        const int64_t expected = c.offset < 0 ? c.bytes.size() : c.offset;
        EXPECT_EQ(firstInvalidUtf8(c.bytes.constData(), c.bytes.size()), expected) << c.what;
        EXPECT_EQ(isValidUtf8(c.bytes.constData(), c.bytes.size()), c.offset < 0) << c.what;
    }
}
