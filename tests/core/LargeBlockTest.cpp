// Large blocks: every byte asked for is usable, and what is freed is no longer counted.

#include "app/core/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brevlin {
namespace {

TEST(LargeBlock, EveryByteIsUsableAndFreedBlocksAreNoLongerCounted) {
    const size_t before = largeBlockBytesInUse();
    struct Case {
        size_t bytes;
        bool counted;  // mapped apart from the heap
    };
    const Case cases[] = {{100, false}, {(size_t(2) << 20) - 1, false}, {size_t(2) << 20, true}, {(size_t(5) << 20) + 3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        auto *p = static_cast<unsigned char *>(allocateLargeBlock(c.bytes));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA5, c.bytes);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[c.bytes - 1], 0xA5);
        EXPECT_EQ(largeBlockBytesInUse() > before, c.counted);
        freeLargeBlock(p, c.bytes);
        EXPECT_EQ(largeBlockBytesInUse(), before);
    }
}

}  // namespace
}  // namespace brevlin
