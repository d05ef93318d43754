#pragma once
// Memory for large blocks that are filled once, front to back, right after they are taken: an
// opened box's entries and file image, a catalogue list's records. Blocks of 2 MB or more are
// mapped on their own, 2 MB aligned, and asked of the kernel as transparent huge pages where it
// offers them (madvise mode): one fault per 2 MB instead of one per 4 KB page, which is most of
// the cost of filling fresh memory on a machine whose page faults are dear (a virtual one).
// Smaller blocks, and a kernel without huge pages, get ordinary memory.
//
// Threads: any; the counter is atomic. A block is freed with the size it was taken with.

#include <cstddef>

namespace brevlin {

// At least `bytes` writable bytes, aligned for any type; throws std::bad_alloc on failure.
void *allocateLargeBlock(size_t bytes);
// REQUIRES: p came from allocateLargeBlock(bytes) with the same bytes, or is null.
void freeLargeBlock(void *p, size_t bytes) noexcept;
// Bytes of the blocks mapped on their own that are taken now (not those from the heap): the
// heap's own figures do not see them.
size_t largeBlockBytesInUse() noexcept;

// Asks for huge pages under the whole 2 MB pages of [p, p + bytes), memory taken elsewhere (the
// heap's large blocks, which the C library maps apart) and not touched yet: a large array about to
// be filled. Nothing happens where the kernel does not offer them.
void adviseHugePages(void *p, size_t bytes) noexcept;

}  // namespace brevlin
