#include "app/boxstore/engine/FrameWalk.h"

#include "app/boxstore/engine/Box.h"
#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/FrameReader.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/core/Background.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace brevlin::tarn {

using namespace format;

namespace {

// The image is read once, front to back, across pages that the hardware does not fetch ahead on
// its own: the walks prefetch this far ahead of the frame they read.
constexpr int64_t kPrefetchAhead = 2048;
// Below this an encrypted image is checked on the calling thread: starting threads would cost
// more than they save, and a small box stays well within its time on one core.
constexpr int64_t kThreadedOpeningBytes = 1 << 20;
constexpr unsigned kMaxOpeningThreads = 4;
// Small enough that the checking threads follow close behind the walk, while the image it has
// just read is still in the shared cache.
constexpr size_t kFramesPerChunk = 512;

int64_t parseFramesInOrder(const FileImage &image, KeyIndex &index, const TypeRegistry &types,
                           const BoxCipher *cipher, OpeningObserver *observer) {
    const char *const data = image.data();
    const int64_t length = image.size();
    FrameReader reader(data, length, types);
    // A decrypted value needs bytes of its own; a plain one is where the image holds it.
    EntryArena arena(cipher ? nullptr : image.block());
    IndexLoader loader(index);
    int64_t bad = -1;
    // The entries not shown to the observer yet; the index keeps them alive until the loader is
    // finished.
    std::vector<StoredEntry *> unseen;
    size_t seen = 0;
    auto show = [&] {
        if (!observer || unseen.empty()) return;
        observer->made(seen, unseen.data(), unseen.size());
        seen += unseen.size();
        unseen.clear();
    };
    while (reader.offset() < length) {
        const int64_t offset = reader.offset();
        __builtin_prefetch(data + std::min(offset + kPrefetchAhead, length - 1));
        const int levels = index.drawLevels();
        const std::optional<FrameParts> parts = reader.readFrameParts(
            cipher, [&](const KeyView &key, int64_t n) { return arena.valueRoom(key, levels, uint32_t(n)); });
        if (!parts) {
            bad = offset;
            break;
        }
        StoredEntryPtr frame =
            arena.make(parts->key, parts->value, parts->valueBytes, parts->deleted, parts->length, parts->deleted ? 0 : levels);
        frame->setOffset(offset);
        if (observer) unseen.push_back(frame.get());
        loader.add(std::move(frame));
        if (unseen.size() == kFramesPerChunk) show();
    }
    show();
    loader.finish();
    if (!cipher && index.deletedCount() > 0) {
        uint64_t live = 0;
        index.forEach([&](const StoredEntry &e) { live += e.length(); });
        if (live * 2 < uint64_t(length)) {
            EntryArena own;
            index.repack(own);
        }
    }
    return bad;
}

constexpr size_t kNoFailure = std::numeric_limits<size_t>::max();

// The opening shared by the threads. The calling thread walks the frame lengths and publishes the
// frames it found, a chunk at a time; every thread (the walker too, once it is done) takes the
// next chunk, waits until it has been walked, checks its frames and decrypts them straight into
// stored frames of its own arena's blocks. Arrays are sized for the most frames the
// image could hold; only the slots used are ever touched.
class ThreadedOpening {
public:
    ThreadedOpening(const char *data, int64_t length, const TypeRegistry &types, size_t framesPerChunk,
                    OpeningObserver *observer)
        : m_data(data),
          m_length(length),
          m_types(types),
          m_observer(observer),
          m_perChunk(std::max<size_t>(framesPerChunk, 1)),
          m_offsets(new int64_t[size_t(length / kMinFrameLength + 1)]),
          m_levels(new uint8_t[size_t(length / kMinFrameLength + 1)]),
          m_made(new StoredEntry *[size_t(length / kMinFrameLength + 1)]),
          m_chunks(size_t(length / kMinFrameLength) / m_perChunk + 1) {}

    ~ThreadedOpening() {
        // Frames left here are those after the first failure, or all of them on a throw.
        for (size_t c = 0; c < chunkCount(); ++c)
            for (size_t i = m_chunks[c].begin; i < m_chunks[c].madeEnd; ++i)
                if (m_made[i]) StoredEntryPtr::adopt(m_made[i]);
    }

    // Returns where the walk stopped short of the end, or -1.
    int64_t walk(KeyIndex &index) {
        int64_t offset = 0;
        size_t n = 0;
        while (m_length - offset >= kLengthBytes) {
            __builtin_prefetch(m_data + std::min(offset + kPrefetchAhead, m_length - 1));
            uint32_t frameLength;
            std::memcpy(&frameLength, m_data + offset, 4);
            if (frameLength < kMinFrameLength || m_length - offset < int64_t(frameLength)) break;
            m_offsets[n] = offset;
            m_levels[n] = uint8_t(index.drawLevels());
            offset += frameLength;
            if (++n % m_perChunk == 0) m_walked.store(n, std::memory_order_release);
        }
        m_walked.store(n, std::memory_order_release);
        m_walkDone.store(true, std::memory_order_release);
        return offset < m_length ? offset : -1;
    }

    void work(const BoxCipher *cipher) {
        FrameReader reader(m_data, m_length, m_types);
        EntryArena arena;
        while (checkNextChunk(reader, cipher, arena)) {
        }
    }

    // Runs on the walking thread once its walk is over: applies the chunks in file order as they
    // are done, and checks chunks itself while the next one to apply is still being checked.
    // Stops at the first failing frame and reports it as the walk on one thread would.
    int64_t apply(KeyIndex &index, const BoxCipher *cipher, int64_t shortTail) {
        FrameReader reader(m_data, m_length, m_types);
        EntryArena arena;
        IndexLoader loader(index);
        const size_t count = chunkCount();
        for (size_t c = 0; c < count; ++c) {
            Chunk &chunk = m_chunks[c];
            while (!chunk.done.load(std::memory_order_acquire))
                if (!checkNextChunk(reader, cipher, arena)) std::this_thread::yield();
            for (size_t i = chunk.begin; i < chunk.madeEnd; ++i) loader.add(StoredEntryPtr::adopt(std::exchange(m_made[i], nullptr)));
            if (chunk.failed == kNoFailure) continue;
            if (chunk.error) std::rethrow_exception(chunk.error);
            loader.finish();
            return m_offsets[chunk.failed];
        }
        loader.finish();
        return shortTail;
    }

    // A thread that could not set up its work fails at the first frame it was to check.
    void fail(std::exception_ptr error) {
        const size_t c = m_nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= m_chunks.size()) return;
        Chunk &chunk = m_chunks[c];
        chunk.begin = chunk.madeEnd = chunk.failed = c * m_perChunk;
        chunk.error = std::move(error);
        chunk.done.store(true, std::memory_order_release);
    }

private:
    struct Chunk {
        size_t begin = 0;
        size_t madeEnd = 0;         // frames [begin, madeEnd) are made
        size_t failed = kNoFailure;  // the first frame that failed
        std::exception_ptr error;    // why it failed to decode; none for a bad frame (length or checksum)
        std::atomic<bool> done{false};  // set last by the thread that took the chunk
    };

    // Takes the next chunk, waits until it has been walked and checks it; false when every
    // walked frame has been taken.
    bool checkNextChunk(FrameReader &reader, const BoxCipher *cipher, EntryArena &arena) {
        const size_t c = m_nextChunk.fetch_add(1, std::memory_order_relaxed);
        const size_t begin = c * m_perChunk;
        size_t walked = m_walked.load(std::memory_order_acquire);
        while (walked < begin + m_perChunk && !m_walkDone.load(std::memory_order_acquire)) {
            std::this_thread::yield();
            walked = m_walked.load(std::memory_order_acquire);
        }
        if (m_walkDone.load(std::memory_order_acquire)) walked = m_walked.load(std::memory_order_acquire);
        if (begin >= walked) return false;
        Chunk &chunk = m_chunks[c];
        chunk.begin = chunk.madeEnd = begin;
        check(reader, cipher, arena, chunk, std::min(begin + m_perChunk, walked));
        // Before the chunk is done: the applying thread takes the entries out of m_made then.
        if (m_observer && chunk.madeEnd > begin) m_observer->made(begin, m_made.get() + begin, chunk.madeEnd - begin);
        chunk.done.store(true, std::memory_order_release);
        return true;
    }

    // The chunks that hold walked frames; each was taken by one thread.
    size_t chunkCount() const { return (m_walked.load(std::memory_order_acquire) + m_perChunk - 1) / m_perChunk; }

    void check(FrameReader &reader, const BoxCipher *cipher, EntryArena &arena, Chunk &chunk, size_t end) {
        for (size_t i = chunk.begin; i < end; ++i) {
            reader.seek(m_offsets[i]);
            try {
                const int levels = m_levels[i];
                const std::optional<FrameParts> p = reader.readFrameParts(
                    cipher, [&](const KeyView &key, int64_t n) { return arena.valueRoom(key, levels, uint32_t(n)); });
                if (!p) {
                    chunk.failed = i;
                    return;
                }
                StoredEntryPtr frame = arena.make(p->key, p->value, p->valueBytes, p->deleted, p->length, p->deleted ? 0 : levels);
                frame->setOffset(m_offsets[i]);
                m_made[i] = frame.release();
                chunk.madeEnd = i + 1;
            } catch (...) {
                chunk.failed = i;
                chunk.error = std::current_exception();
                return;
            }
        }
    }

    const char *const m_data;
    const int64_t m_length;
    const TypeRegistry &m_types;
    OpeningObserver *const m_observer;
    const size_t m_perChunk;
    const std::unique_ptr<int64_t[]> m_offsets;
    const std::unique_ptr<uint8_t[]> m_levels;
    const std::unique_ptr<StoredEntry *[]> m_made;
    std::vector<Chunk> m_chunks;
    std::atomic<size_t> m_walked{0};
    std::atomic<bool> m_walkDone{false};
    std::atomic<size_t> m_nextChunk{0};
};

}  // namespace

int64_t parseFramesOnThreads(const FileImage &image, KeyIndex &index, const TypeRegistry &types,
                             const BoxCipher *cipher, int threads, size_t framesPerChunk, OpeningObserver *observer) {
    // The threads decrypt into blocks of their own; a plain image is read on one.
    if (threads <= 1 || !cipher) return parseFramesInOrder(image, index, types, cipher, observer);
    ThreadedOpening opening(image.data(), image.size(), types, framesPerChunk, observer);
    {
        std::vector<std::jthread> workers;
        workers.reserve(size_t(threads - 1));  // past here only starting a thread can fail
        for (int t = 1; t < threads; ++t) {
            try {
                workers.emplace_back([&] {
                    lowerThisThreadForBackground();
                    try {
                        // A cipher's contexts serve one thread.
                        const std::shared_ptr<BoxCipher> own = cipher ? cipher->copy() : nullptr;
                        opening.work(own.get());
                    } catch (...) {
                        opening.fail(std::current_exception());
                    }
                });
            } catch (const std::system_error &) {
                break;  // fewer threads then
            }
        }
        return opening.apply(index, cipher, opening.walk(index));
    }  // the threads are joined before the opening goes
}

namespace {
// The cores this process may run on. hardware_concurrency counts the machine's, and threads that
// share one core would only slow the opening down.
unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}
}  // namespace

int64_t parseFrames(const FileImage &image, KeyIndex &index, const TypeRegistry &types, const BoxCipher *cipher,
                    OpeningObserver *observer) {
    const unsigned threads = cipher && image.size() >= kThreadedOpeningBytes ? std::min(kMaxOpeningThreads, usableCores()) : 1;
    return parseFramesOnThreads(image, index, types, cipher, int(threads), kFramesPerChunk, observer);
}

int64_t parseFrames(const char *data, int64_t length, KeyIndex &index, const TypeRegistry &types,
                    const BoxCipher *cipher, OpeningObserver *observer) {
    return parseFrames(*FileImage::copyOf(data, length), index, types, cipher, observer);
}

}  // namespace brevlin::tarn
