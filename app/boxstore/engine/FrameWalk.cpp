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

// A file read into its image a piece at a time on a thread of its own, for a walk that follows
// close behind: the walk asks for the bytes it needs and waits only when they are not in yet.
class ImageReading {
public:
    ImageReading(FileHandle &file, FileImage &image, int64_t length, int64_t pieceBytes)
        : m_length(length), m_thread([this, &file, &image, pieceBytes](std::stop_token stop) {
              lowerThisThreadForBackground();
              int64_t filled = 0;
              try {
                  file.fill(image, m_length, pieceBytes, [&](int64_t in) {
                      filled = in;
                      m_state.store(in, std::memory_order_release);
                      m_state.notify_all();
                      return !stop.stop_requested();
                  });
              } catch (...) {
                  m_error = std::current_exception();
                  image.setSize(filled);
              }
              m_state.store(filled | kOver, std::memory_order_release);
              m_state.notify_all();
          }) {}
    ~ImageReading() { m_thread.request_stop(); }

    // The bytes in from the image's start, once at least `need` are or the reading is over.
    int64_t waitFor(int64_t need) {
        for (;;) {
            const int64_t state = m_state.load(std::memory_order_acquire);
            if (state & kOver) {
                if (m_error) std::rethrow_exception(m_error);
                return state & ~kOver;
            }
            if (state >= need) return state;
            m_state.wait(state, std::memory_order_acquire);
        }
    }
    // The bytes in once the reading is over.
    int64_t whole() { return waitFor(m_length + 1); }

private:
    static constexpr int64_t kOver = int64_t(1) << 62;
    const int64_t m_length;
    std::atomic<int64_t> m_state{0};  // bytes in, with kOver once the reading is over
    std::exception_ptr m_error;        // written before kOver is
    std::jthread m_thread;             // last: stopped and joined first
};

// An image whose live frames are less than half of it is not kept for their sake: the entries
// are copied out of it, and it goes with the opening.
void dropSparseImage(KeyIndex &index, int64_t length) {
    if (index.deletedCount() == 0) return;
    uint64_t live = 0;
    index.forEach([&](const StoredEntry &e) { live += e.length(); });
    if (live * 2 < uint64_t(length)) {
        EntryArena own;
        index.repack(own);
    }
}

// The frames from the file's start whose keys ascend, with no deletion among them: none of them
// replaces another, so they are the frames an observer is shown as they are made (a box written
// whole, in key order, is one such run). Past it a frame may replace any before it, and whether
// the entries stay in the image is known only once the whole file is read (dropSparseImage).
class LeadingRun {
public:
    // Whether the frame continues the run; once one does not, none after it does.
    bool extend(const KeyView &key, bool deletion) {
        if (m_over) return false;
        if (deletion || (m_any && compareKeys(m_last, key) >= 0)) {
            m_over = true;
            return false;
        }
        m_last = key;  // into the image, which outlives the walk
        m_any = true;
        return true;
    }
    // The same for a frame whose `length` bytes at `frame` are in but not checked yet: a key that
    // does not fit the frame ends the run (and the frame fails its check).
    bool extend(const char *frame, uint32_t length) {
        if (m_over) return false;
        const uint8_t type = uint8_t(frame[kLengthBytes]);
        KeyView key;
        uint32_t keyBytes = 0;
        if (type == kIntKey && length >= kMinFrameLength + 5) {
            key = KeyView{false, 0, nullptr, 0};
            std::memcpy(&key.intKey, frame + kLengthBytes + 1, 4);
            keyBytes = 5;
        } else if (type == kTextKey && length >= kMinFrameLength + 2 &&
                   length >= kMinFrameLength + 2 + uint8_t(frame[kLengthBytes + 1])) {
            const uint8_t n = uint8_t(frame[kLengthBytes + 1]);
            key = KeyView{true, 0, frame + kLengthBytes + 2, n};
            keyBytes = 2 + uint32_t(n);
        } else {
            m_over = true;
            return false;
        }
        return extend(key, length == kMinFrameLength + keyBytes);
    }

private:
    KeyView m_last;
    bool m_any = false;
    bool m_over = false;
};

// With `reading`, the image is parsed while it is still being read into.
int64_t parseFramesInOrder(FileImage &image, KeyIndex &index, const TypeRegistry &types, const BoxCipher *cipher,
                           OpeningObserver *observer, ImageReading *reading = nullptr) {
    char *const data = image.room();
    int64_t length = reading ? std::numeric_limits<int64_t>::max() : image.size();
    int64_t have = reading ? 0 : length;
    FrameReader reader(data, have, types);
    // Waits until the frame at the reader's offset is in (or the file is known to end before it).
    auto bring = [&](int64_t end) {
        if (!reading || have >= end) return;
        have = reading->waitFor(end);
        if (have < end) length = have;  // over: the bytes there are
        reader.limitTo(have);
    };
    // Every value stays where the image holds it, an encrypted one deciphered there, unless the
    // image may not be written (a file mapped read-only): then the values go into the entries' blocks.
    const bool inPlace = !cipher || image.writable();
    EntryArena arena(inPlace ? image.block() : nullptr);
    IndexLoader loader(index);
    int64_t bad = -1;
    // The entries of the leading run not shown to the observer yet; the index keeps them alive
    // until the loader is finished.
    LeadingRun run;
    std::vector<StoredEntry *> unseen;
    size_t seen = 0;
    auto show = [&] {
        if (!observer || unseen.empty()) return;
        observer->made(seen, unseen.data(), unseen.size());
        seen += unseen.size();
        unseen.clear();
    };
    for (;;) {
        const int64_t offset = reader.offset();
        bring(offset + kLengthBytes);
        if (offset >= length) break;
        if (reading && have - offset >= kLengthBytes) {
            uint32_t frameLength;
            std::memcpy(&frameLength, data + offset, 4);
            bring(offset + std::max<int64_t>(frameLength, kLengthBytes));
        }
        __builtin_prefetch(data + std::min(offset + kPrefetchAhead, have - 1));
        const int levels = index.drawLevels();
        const std::optional<FrameParts> parts = reader.readFrameParts(cipher, [&](const KeyView &key, int64_t n) {
            return inPlace ? data + reader.offset() : arena.valueRoom(key, levels, uint32_t(n));
        });
        if (!parts) {
            bad = offset;
            break;
        }
        StoredEntryPtr frame =
            arena.make(parts->key, parts->value, parts->valueBytes, parts->deleted, parts->length, parts->deleted ? 0 : levels);
        frame->setOffset(offset);
        if (observer && run.extend(parts->key, parts->deleted)) unseen.push_back(frame.get());
        loader.add(std::move(frame));
        if (unseen.size() == kFramesPerChunk) show();
    }
    show();
    loader.finish();
    if (reading) length = reading->whole();
    dropSparseImage(index, length);
    return bad;
}

constexpr size_t kNoFailure = std::numeric_limits<size_t>::max();

// The opening shared by the threads. The calling thread walks the frame lengths and publishes the
// frames it found, a chunk at a time; every thread (the walker too, once it is done) takes the
// next chunk, waits until it has been walked, checks its frames and deciphers their values in
// place, in the image, which its arena's entries then point into. A frame's bytes are written by
// the one thread that checks it, and only from its IV on: the lengths the walk reads, and the
// last block and checksum that a reader past the frame's value meets, stay as they are. Arrays
// are sized for the most frames the image could hold; only the slots used are ever touched.
class ThreadedOpening {
public:
    ThreadedOpening(FileImage &image, int64_t length, const TypeRegistry &types, size_t framesPerChunk,
                    OpeningObserver *observer)
        : m_data(image.room()),
          m_image(image.block()),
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

    // Walks the frames that lie wholly within the image's first `available` bytes (bytes past
    // them may still be arriving) and publishes them.
    void walkTo(KeyIndex &index, int64_t available) {
        int64_t offset = m_walkOffset;
        size_t n = m_walkCount;
        while (!m_walkStopped && available - offset >= kLengthBytes) {
            __builtin_prefetch(m_data + std::min(offset + kPrefetchAhead, available - 1));
            uint32_t frameLength;
            std::memcpy(&frameLength, m_data + offset, 4);
            if (frameLength < kMinFrameLength) m_walkStopped = true;
            if (m_walkStopped || available - offset < int64_t(frameLength)) break;
            if (m_observer && !m_run.extend(m_data + offset, frameLength) && m_runEnd.load(std::memory_order_relaxed) > n)
                m_runEnd.store(n, std::memory_order_relaxed);  // published with the frame, below
            m_offsets[n] = offset;
            m_levels[n] = uint8_t(index.drawLevels());
            offset += frameLength;
            if (++n % m_perChunk == 0) m_walked.store(n, std::memory_order_release);
        }
        m_walkOffset = offset;
        m_walkCount = n;
        m_walked.store(n, std::memory_order_release);
    }

    // Ends the walk once the image holds all `length` bytes it will (or the reading failed).
    // Returns where the walk stopped short of the end, or -1.
    int64_t finishWalk(int64_t length) {
        m_walkDone.store(true, std::memory_order_release);
        return m_walkOffset < length ? m_walkOffset : -1;
    }

    void work(const BoxCipher *cipher) {
        FrameReader reader(m_data, m_length, m_types);
        EntryArena arena(m_image);
        while (checkNextChunk(reader, cipher, arena)) {
        }
    }

    // Runs on the walking thread once its walk is over: applies the chunks in file order as they
    // are done, and checks chunks itself while the next one to apply is still being checked.
    // Stops at the first failing frame and reports it as the walk on one thread would.
    int64_t apply(KeyIndex &index, const BoxCipher *cipher, int64_t shortTail) {
        FrameReader reader(m_data, m_length, m_types);
        EntryArena arena(m_image);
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
        // Before the chunk is done: the applying thread takes the entries out of m_made then. The
        // walk has published where the leading run ends, if it ends before this chunk does.
        const size_t shown = std::min(chunk.madeEnd, m_runEnd.load(std::memory_order_relaxed));
        if (m_observer && shown > begin) m_observer->made(begin, m_made.get() + begin, shown - begin);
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
                const std::optional<FrameParts> p =
                    reader.readFrameParts(cipher, [&](const KeyView &, int64_t) { return m_data + reader.offset(); });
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

    char *const m_data;
    SharedBlock *const m_image;
    const int64_t m_length;
    const TypeRegistry &m_types;
    OpeningObserver *const m_observer;
    const size_t m_perChunk;
    const std::unique_ptr<int64_t[]> m_offsets;
    const std::unique_ptr<uint8_t[]> m_levels;
    const std::unique_ptr<StoredEntry *[]> m_made;
    std::vector<Chunk> m_chunks;
    // The walk's own state, on the walking thread only.
    int64_t m_walkOffset = 0;
    size_t m_walkCount = 0;
    bool m_walkStopped = false;
    LeadingRun m_run;
    // The first frame past the leading run: written by the walk before it publishes that frame.
    std::atomic<size_t> m_runEnd{std::numeric_limits<size_t>::max()};
    std::atomic<size_t> m_walked{0};
    std::atomic<bool> m_walkDone{false};
    std::atomic<size_t> m_nextChunk{0};
};

// Checks the frames on `threads` threads while `walk` (on the calling thread) walks them, then
// applies them. `image` has room for `capacity` bytes, of which the walk says how many it holds.
template <typename Walk>
int64_t openOnThreads(FileImage &image, int64_t capacity, KeyIndex &index, const TypeRegistry &types,
                      const BoxCipher *cipher, int threads, size_t framesPerChunk, OpeningObserver *observer, Walk &&walk) {
    ThreadedOpening opening(image, capacity, types, framesPerChunk, observer);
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
        int64_t shortTail;
        try {
            shortTail = walk(opening);
        } catch (...) {
            opening.finishWalk(0);  // the workers check what was walked, and end
            throw;
        }
        const int64_t bad = opening.apply(index, cipher, shortTail);
        dropSparseImage(index, image.size());
        return bad;
    }  // the threads are joined before the opening goes
}

unsigned openingThreads(const BoxCipher *cipher, int64_t bytes) {
    if (bytes < kThreadedOpeningBytes) return 1;
    return std::min(cipher ? kMaxOpeningThreads : 2u, usableCores());
}

// The file is read in pieces this large, each walked as it arrives.
constexpr int64_t kReadPieceBytes = 512 << 10;
// Files from this size on are mapped rather than read (FileHandle::map): below it a read costs
// less than a mapping's set-up and the pages it leaves mapped.
constexpr int64_t kMappedBytes = 64 << 10;

}  // namespace

int64_t parseFramesOnThreads(FileImage &image, KeyIndex &index, const TypeRegistry &types,
                             const BoxCipher *cipher, int threads, size_t framesPerChunk, OpeningObserver *observer) {
    // The threads decipher the values in place; a plain image is read on one.
    if (threads <= 1 || !cipher) return parseFramesInOrder(image, index, types, cipher, observer);
    return openOnThreads(image, image.size(), index, types, cipher, threads, framesPerChunk, observer,
                         [&](ThreadedOpening &opening) {
                             opening.walkTo(index, image.size());
                             return opening.finishWalk(image.size());
                         });
}

unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

int64_t parseFrames(FileImage &image, KeyIndex &index, const TypeRegistry &types, const BoxCipher *cipher,
                    OpeningObserver *observer) {
    return parseFramesOnThreads(image, index, types, cipher, int(openingThreads(cipher, image.size())), kFramesPerChunk,
                                observer);
}

int64_t parseFrames(const char *data, int64_t length, KeyIndex &index, const TypeRegistry &types,
                    const BoxCipher *cipher, OpeningObserver *observer) {
    return parseFrames(*FileImage::copyOf(data, length), index, types, cipher, observer);
}

OpenedImage readAndParseFramesOnThreads(FileHandle &file, KeyIndex &index, const TypeRegistry &types,
                                        const BoxCipher *cipher, int threads, size_t framesPerChunk, int64_t pieceBytes,
                                        OpeningObserver *observer) {
    const int64_t length = file.size();
    // A large file is mapped where its handle can: its pages are the kernel's cache of it, where
    // an image read into fresh memory has the kernel clear that memory before the read fills it.
    // A plain box's values stay in the mapping; an encrypted one's are deciphered out of it into
    // the entries' blocks, and the mapping goes with the opening.
    if (length >= kMappedBytes)
        if (std::unique_ptr<FileImage> mapped = file.map(length)) {
            // Parsed on one thread. A second one, checking frames, or mapping pages in ahead of
            // the walk, cost as much again as it saved on two cores, and more on busy ones: the
            // walk over a mapping's frame lengths that feeds the checking threads waits on memory
            // at every frame, where the parse finds each length among the bytes it just checked.
            OpenedImage opened{std::move(mapped), -1};
            opened.image->prepare(0, length);
            opened.bad = parseFramesInOrder(*opened.image, index, types, cipher, observer);
            return opened;
        }
    if (threads <= 1) {
        OpenedImage opened{file.readAll(), -1};
        opened.bad = parseFramesInOrder(*opened.image, index, types, cipher, observer);
        return opened;
    }
    OpenedImage opened{std::make_unique<FileImage>(length), -1};
    if (!cipher) {
        // A plain file is parsed on one thread, following another that reads it.
        ImageReading reading(file, *opened.image, length, pieceBytes);
        opened.bad = parseFramesInOrder(*opened.image, index, types, cipher, observer, &reading);
        return opened;
    }
    // The checking threads start on the first pieces while the rest of the file is read.
    FileImage &image = *opened.image;
    opened.bad = openOnThreads(image, length, index, types, cipher, threads, framesPerChunk, observer,
                               [&](ThreadedOpening &opening) {
                                   const int64_t filled = file.fill(image, length, pieceBytes, [&](int64_t in) {
                                       opening.walkTo(index, in);
                                       return true;
                                   });
                                   return opening.finishWalk(filled);
                               });
    return opened;
}

OpenedImage readAndParseFrames(FileHandle &file, KeyIndex &index, const TypeRegistry &types, const BoxCipher *cipher,
                               OpeningObserver *observer) {
    return readAndParseFramesOnThreads(file, index, types, cipher, int(openingThreads(cipher, file.size())),
                                       kFramesPerChunk, kReadPieceBytes, observer);
}

}  // namespace brevlin::tarn
