#pragma once
// A block of immutable bytes that many holders share across threads: the texts of records that
// slice a playlist, an arena's packed copies, or the entries of an opened box. The last holder to
// let go frees it the way its maker chose.

#include <atomic>
#include <cstdint>

namespace brevlin {

struct SharedBlock {
    std::atomic<int32_t> refs{1};
    void (*free)(SharedBlock *) noexcept = nullptr;  // called once the last reference is gone
    const char *base = nullptr;                      // where offsets into the block count from
};

inline void retainBlock(SharedBlock *block, int32_t n = 1) noexcept { block->refs.fetch_add(n, std::memory_order_relaxed); }

// Drops n references at once.
inline void releaseBlock(SharedBlock *block, int32_t n = 1) noexcept {
    if (block->refs.fetch_sub(n, std::memory_order_acq_rel) == n) block->free(block);
}

}  // namespace brevlin
