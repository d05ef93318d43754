/*
 * Serves big blocks from their own anonymous mapping and small ones from the heap. The byte count
 * alone picks the side, in allocateLargeBlock and again in freeLargeBlock, so both must keep the
 * same threshold and the same rounding. A relaxed counter follows the mapped sizes; it orders no
 * other memory.
 */
#include "app/core/LargeBlock.h"

#include <atomic>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace brevlin {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
std::atomic<size_t> g_mapped{0};

#ifdef __linux__
// What a block of `bytes` maps: whole huge pages.
size_t mappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
#endif

}  // namespace

void *allocateLargeBlock(size_t bytes) {
#ifdef __linux__
    if (bytes >= kHugePage) {
        const size_t size = mappedBytes(bytes);
        // Over-sized by one huge page so that an aligned start lies inside; the slack is unmapped.
        void *raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<uintptr_t>(raw);
        // Rounds up to the next 2 MB boundary. With raw at 5 MB the block starts at 6 MB: 1 MB is
        // unmapped in front and, below, the remaining 1 MB behind.
        const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (aligned > start) ::munmap(raw, aligned - start);
        if (const uintptr_t end = start + size + kHugePage; end > aligned + size)
            ::munmap(reinterpret_cast<void *>(aligned + size), end - (aligned + size));
        auto *p = reinterpret_cast<void *>(aligned);
        ::madvise(p, size, MADV_HUGEPAGE);  // a kernel without huge pages refuses: ordinary pages then
        g_mapped.fetch_add(size, std::memory_order_relaxed);
        return p;
    }
#endif
    return ::operator new(bytes);
}

void freeLargeBlock(void *p, size_t bytes) noexcept {
    if (!p) return;
#ifdef __linux__
    if (bytes >= kHugePage) {
        const size_t size = mappedBytes(bytes);
        ::munmap(p, size);
        // Subtracts the rounded size that was added, not `bytes`: a 3 MB block counts as 4 MB both
        // times.
        g_mapped.fetch_sub(size, std::memory_order_relaxed);
        return;
    }
#endif
    ::operator delete(p);
}

void adviseHugePages(void *p, size_t bytes) noexcept {
#ifdef __linux__
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t from = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    // The start rounds up and the end down, so neighbouring memory is never advised: [3 MB, 7 MB)
    // gives [4 MB, 6 MB). A range without a whole huge page leaves to <= from.
    const uintptr_t to = (start + bytes) & ~uintptr_t(kHugePage - 1);
    if (to > from) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

size_t largeBlockBytesInUse() noexcept { return g_mapped.load(std::memory_order_relaxed); }

}  // namespace brevlin
