/*
 * Provides the memory behind a file image and the loop that fills it from a handle. An image of
 * its own is one block holding header, bytes and readable tail; it is filled through room() and
 * gets its size afterwards. Images and entries share the block by reference.
 */
#include "app/boxstore/engine/FileSystem.h"
#include "app/core/LargeBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace brevlin::tarn {

namespace {

// The block's header, then the bytes from the next cache line on.
struct ImageBlock : SharedBlock {
    // Kept because freeLargeBlock needs the size again.
    size_t bytes = 0;  // as taken from allocateLargeBlock
};
constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(ImageBlock) <= kHeaderBytes);

// Reads the size before the destructor ends the header's life.
void freeImageBlock(SharedBlock *shared) noexcept {
    auto *block = static_cast<ImageBlock *>(shared);
    const size_t bytes = block->bytes;
    block->~ImageBlock();
    freeLargeBlock(block, bytes);
}

}  // namespace

// A capacity of 1000 takes 64 + 1000 + 64 = 1128 bytes; a negative one counts as 0.
FileImage::FileImage(int64_t capacity) {
    // Large images are filled into huge pages (LargeBlock.h): a fault per 2 MB while reading.
    const size_t bytes = kHeaderBytes + size_t(capacity > 0 ? capacity : 0) + kReadPastBytes;
    void *memory = allocateLargeBlock(bytes);
    auto *block = new (memory) ImageBlock;
    block->free = freeImageBlock;
    block->base = static_cast<const char *>(memory) + kHeaderBytes;
    block->bytes = bytes;
    m_block = block;
}

FileImage::FileImage(SharedBlock *mapping, int64_t size) : m_block(mapping), m_size(size), m_mapped(true) {}

FileImage::~FileImage() { releaseBlock(m_block); }

void FileImage::prepare(int64_t from, int64_t to) {
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    if (!m_mapped || to <= from) return;
    constexpr uintptr_t kPage = 4096;
    // madvise needs a page-aligned start, so an address of 0x12345 is rounded down to 0x12000.
    const auto start = reinterpret_cast<uintptr_t>(data() + from) & ~(kPage - 1);
    const auto end = reinterpret_cast<uintptr_t>(data() + to);
    // A kernel without it leaves the pages to the readers' own faults.
    ::madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_READ);
#else
    (void)from;
    (void)to;
#endif
}

std::unique_ptr<FileImage> FileImage::copyOf(const char *data, int64_t size) {
    auto image = std::make_unique<FileImage>(size);
    if (size > 0) std::memcpy(image->room(), data, size_t(size));
    image->setSize(size);
    return image;
}

std::unique_ptr<FileImage> FileHandle::readAll() {
    const int64_t length = size();
    auto image = std::make_unique<FileImage>(length);
    fill(*image, length, length);
    return image;
}

// With length 2500 and pieces of 1000, `arrived` sees 1000, 2000 and 2500. It must go by that
// count, since the image's size is set only after the loop. Stopping early keeps the bytes already
// read.
int64_t FileHandle::fill(FileImage &image, int64_t length, int64_t pieceBytes, const std::function<bool(int64_t)> &arrived) {
    int64_t done = 0;
    while (done < length) {
        const int64_t n = readInto(image.room() + done, done, std::min(pieceBytes, length - done));
        if (n <= 0) break;
        done += n;
        if (arrived && !arrived(done)) break;
    }
    image.setSize(done);
    return done;
}

}  // namespace brevlin::tarn
