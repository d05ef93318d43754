#include "app/boxstore/engine/Box.h"

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/BoxFileStorage.h"
#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/FrameWriter.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/RegistryState.h"
#include "app/boxstore/engine/TarnError.h"
#include "app/core/Background.h"

#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <optional>

namespace brevlin::tarn {

const char *toName(BoxValueType type) {
    switch (type) {
    case BoxValueType::dynamic: return "dynamic";
    case BoxValueType::string: return "String";
    case BoxValueType::integer: return "int";
    case BoxValueType::number: return "double";
    case BoxValueType::boolean: return "bool";
    }
    return "dynamic";
}

Box::Box(QString name, BoxValueType type, std::unique_ptr<BoxFileStorage> storage, std::shared_ptr<const TypeRegistry> types,
         std::weak_ptr<RegistryState> registry)
    : m_name(std::move(name)),
      m_valueType(type),
      m_registry(std::move(registry)),
      m_types(std::move(types)),
      m_storage(std::move(storage)),
      m_index(std::make_unique<KeyIndex>()),
      m_writer(std::make_unique<FrameWriter>(*m_types, format::kWriterInitialBytes)) {}

Box::~Box() = default;

bool Box::isInMemory() const { return !m_storage; }
const BoxCipher *Box::cipher() const { return m_storage ? m_storage->cipher() : nullptr; }
QString Box::path() const { return m_storage ? m_storage->paths().box : QString(); }

void Box::checkOpen() const {
    if (!m_open) throw TarnError(TarnErrorKind::state, QStringLiteral("Box has already been closed."), path());
}

std::optional<TarnValue> Box::get(const TarnKey &key) const {
    settle();
    const StoredEntry *frame = m_index->get(key);
    if (!frame || frame->holdsNull()) return std::nullopt;
    return frame->value(*m_types);
}

int Box::length() const {
    settle();
    return m_index->length();
}

std::vector<TarnKey> Box::keys() const {
    settle();
    std::vector<TarnKey> out;
    out.reserve(size_t(m_index->length()));
    m_index->forEach([&](const StoredEntry &f) { out.push_back(f.key()); });
    return out;
}

std::vector<TarnValue> Box::values() const {
    settle();
    std::vector<TarnValue> out;
    out.reserve(size_t(m_index->length()));
    m_index->forEach([&](const StoredEntry &f) { out.push_back(f.value(*m_types)); });
    return out;
}

EntryViews Box::entryViews() const {
    settle();
    EntryViews out;
    const size_t n = size_t(m_index->length());
    out.m_entries.reserve(n);
    bool intKeys = false;
    m_index->forEach([&](const StoredEntry &f) {
        intKeys = intKeys || !f.keyView().text;
        out.m_entries.push_back(StoredEntryPtr::share(const_cast<StoredEntry *>(&f)));
    });
    if (intKeys) {
        out.m_keys.reserve(n);
        for (const StoredEntryPtr &f : out.m_entries) {
            const KeyView key = f->keyView();
            if (key.text) out.m_keys.emplace_back(key.utf8, key.size);
            else out.m_keys.emplace_back(out.m_intKeys.emplace_back(std::to_string(key.intKey)));
        }
    }
    return out;
}

int Box::deletedCount() const {
    applyLargeBatchesThrough(nullptr);
    return m_index->deletedCount();
}

QCoro::Task<void> Box::put(TarnKey key, TarnValue value) {
    BoxEntries entries;
    entries.emplace_back(std::move(key), std::move(value));
    return writeFrames(std::move(entries), false);
}

QCoro::Task<void> Box::putAll(BoxEntries entries) { return writeFrames(std::move(entries), false); }

QCoro::Task<void> Box::deleteKey(TarnKey key) {
    BoxEntries entries;
    entries.emplace_back(std::move(key), TarnValue());
    return writeFrames(std::move(entries), true);
}

QCoro::Task<void> Box::deleteAll(std::vector<TarnKey> keys) {
    BoxEntries entries;
    entries.reserve(keys.size());
    for (auto &k : keys) entries.emplace_back(std::move(k), TarnValue());
    return writeFrames(std::move(entries), true);
}

namespace {

// A batch this large (a synced catalogue list) is written by a worker: on the calling thread,
// the UI's, a write of its bytes would hold frames for as long as it takes.
constexpr int64_t kWorkerWriteBytes = int64_t(1) << 20;

// The workers of those writes: a pool of their own, so that a write never waits behind the work
// queued on the background pool (a catalogue's diffs and decoding), and lowered as that pool is.
class FileWriters : public QThreadPool {
public:
    FileWriters() { setMaxThreadCount(4); }
};
Q_GLOBAL_STATIC(FileWriters, fileWriters)

// About the bytes a batch's frames take: its texts and some room for each frame's key, framing
// and cipher. Only sizes the batch's own writer; other values grow it as they are written.
int64_t batchBytes(const BoxEntries &entries) {
    int64_t bytes = 0;
    for (const auto &[key, value] : entries)
        bytes += 64 + (value.kind() == TarnValueKind::text ? int64_t(value.textUtf8().size()) : 0);
    return bytes;
}

}  // namespace

// A large batch as a worker makes it: its frames encoded (and enciphered) into a writer of its
// own, sized for it, which the file's worker then writes; its entries packed into blocks as an
// opening packs them; and its order by key, in which the index takes it. The worker alone touches
// it until `done`; then the box's thread alone.
struct Box::LargeBatch {
    BoxEntries entries;
    int64_t estimate = 0;
    uint64_t seed = 0;  // for the entries' skip-list levels
    // The box's cipher serves its own thread; this one, of the same key, serves the worker. Made
    // and freed on the box's thread, as OpenSSL's own locks would otherwise go between threads.
    std::shared_ptr<BoxCipher> cipher;
    std::unique_ptr<FrameWriter> writer;
    std::vector<StoredEntryPtr> frames;  // batch order
    std::vector<uint32_t> order;         // places in `frames` by key, a key's frames in batch order
    std::exception_ptr error;            // an encoding error: nothing reaches index or file
    bool applied = false;                // taken by the index (or dropped, on an error)
    bool began = false;                  // a transaction of it is pending

    std::mutex lock;
    std::condition_variable changed;
    bool done = false;

    void make(const TypeRegistry &types) {
        try {
            writer = std::make_unique<FrameWriter>(types, estimate);
            EntryArena arena;
            frames.reserve(entries.size());
            for (auto &[key, value] : entries) {
                const FrameWriter::WrittenFrame w = writer->appendFrame(key, &value, cipher.get());
                frames.push_back(arena.make(w.key, w.value, w.valueBytes, false, w.length, KeyIndex::levelsFrom(seed)));
            }
            order.resize(frames.size());
            for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
                return compareKeys(frames[a]->keyView(), frames[b]->keyView()) < 0;
            });
        } catch (...) {
            error = std::current_exception();
            frames.clear();
            writer.reset();
        }
        entries = {};  // the given values go here, off the box's thread
        std::lock_guard hold(lock);
        done = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock hold(lock);
        changed.wait(hold, [this] { return done; });
    }
};

void Box::settle() const {
    checkOpen();
    applyLargeBatchesThrough(nullptr);
}

void Box::applyLargeBatchesThrough(const LargeBatch *last) const {
    while (!m_large.empty()) {
        const std::shared_ptr<LargeBatch> batch = m_large.front();
        m_large.pop_front();
        batch->wait();
        batch->applied = true;
        if (!batch->error) batch->began = m_index->beginSortedTransaction(batch->frames, batch->order);
        if (batch.get() == last) return;
    }
}

QCoro::Task<void> Box::writeLargeBatch(BoxEntries entries, int64_t estimate) {
    auto self = shared_from_this();
    auto batch = std::make_shared<LargeBatch>();
    batch->entries = std::move(entries);
    batch->estimate = estimate;
    batch->seed = m_index->drawSeed();
    if (cipher()) batch->cipher = cipher()->copy();
    m_large.push_back(batch);
    // Not a share of the batch: its entries must go on this thread, and this call outlives the worker's.
    auto make = [batch = batch.get(), types = m_types.get()] {
        lowerThisThreadForBackground();
        batch->make(*types);
        releaseThreadCipherState();
        return true;
    };
    auto made = runInWorker(std::move(make), fileWriters());
    // The place in the file is taken now: a write called after this one lands after it.
    auto turn = co_await m_queue.acquire();
    co_await made;
    if (!batch->applied) applyLargeBatchesThrough(batch.get());
    if (batch->error) std::rethrow_exception(batch->error);
    if (!batch->began) co_return;
    co_await appendBatch(std::move(turn), batch->frames, batch->writer->data(), batch->writer->offset(), true);
}

QCoro::Task<void> Box::appendBatch(BoxOperationLock::Turn turn, const std::vector<StoredEntryPtr> &frames, const char *data,
                                   int64_t n, bool onWorker) {
    try {
        if (onWorker) {
            // A failure comes back as a value, not as an exception the worker may be the last to
            // hold: the standard library frees that one out of the race detector's sight.
            auto write = [storage = m_storage.get(), data, n]() -> std::optional<TarnError> {
                lowerThisThreadForBackground();
                try {
                    storage->writeAtEnd(data, n);
                } catch (const TarnError &e) {
                    return e;
                }
                return std::nullopt;
            };
            auto written = runInWorker(std::move(write), fileWriters());
            if (std::optional<TarnError> failed = co_await written) throw *failed;
        } else {
            m_storage->writeAtEnd(data, n);
        }
        m_storage->placeFrames(frames);
    } catch (...) {
        m_index->cancelTransaction();
        throw;
    }
    m_index->commitTransaction();
    turn.end();
    // The batch is on disk. A box closed meanwhile leaves a compaction that fell due to the
    // writes of a later opening, which counts the obsolete frames again.
    if (m_open && needsCompaction()) co_await compact();
}

QCoro::Task<void> Box::writeFrames(BoxEntries entries, bool deletions) {
    checkOpen();
    const int64_t estimate = m_storage && !deletions ? batchBytes(entries) : 0;
    if (estimate >= kWorkerWriteBytes) co_await writeLargeBatch(std::move(entries), estimate);
    else co_await writeSmallBatch(std::move(entries), deletions);
}

QCoro::Task<void> Box::writeSmallBatch(BoxEntries entries, bool deletions) {
    settle();
    auto self = shared_from_this();
    // Encoded before the index changes: a value the format cannot hold fails here and leaves
    // memory and file as they were. Each frame keeps its encoded value, not the value given.
    std::vector<StoredEntryPtr> frames;
    frames.reserve(entries.size());
    m_writer->reset();
    for (auto &[key, value] : entries) {
        if (deletions && !m_index->get(key)) continue;  // absent keys are skipped
        const FrameWriter::WrittenFrame w = m_writer->appendFrame(key, deletions ? nullptr : &value, cipher());
        frames.push_back(m_index->newEntry(w.key, w.value, w.valueBytes, deletions, w.length));
    }
    if (frames.empty()) co_return;
    if (!m_index->beginTransaction(frames)) co_return;
    if (!m_storage) {
        m_index->commitTransaction();
        co_return;
    }
    const qsizetype n = qsizetype(m_writer->offset());
    // A batch with nothing ahead gets its turn at once, while the box's writer still holds it:
    // its bytes go to the file as they are. One that waits keeps a copy.
    QByteArray bytes = m_queue.isIdle() ? QByteArray::fromRawData(m_writer->data(), n) : QByteArray(m_writer->data(), n);
    auto turn = co_await m_queue.acquire();
    co_await appendBatch(std::move(turn), frames, bytes.constData(), bytes.size(), false);
}

bool Box::needsCompaction() const {
    const int live = m_index->length();
    const int deleted = m_index->deletedCount();
    return deleted > format::kCompactDeletedAbove &&
           (live == 0 || double(deleted) / double(live) > format::kCompactRatioAbove);
}

QCoro::Task<void> Box::compact() {
    settle();
    auto self = shared_from_this();
    if (!m_storage || m_index->deletedCount() == 0) co_return;
    if (m_storage->compactionScheduled()) {
        m_index->resetDeletedCount();
        co_return;
    }
    m_storage->setCompactionScheduled();
    m_index->resetDeletedCount();
    auto turn = co_await m_queue.acquire();
    co_await m_storage->compact(*m_index);
}

QCoro::Task<int> Box::clear() {
    settle();
    auto self = shared_from_this();
    // Memory is emptied now so that a put made after this call (but before the file is cut)
    // stays both in memory and, being queued behind the cut, in the file.
    const int removed = m_index->clear();
    if (m_storage) {
        auto turn = co_await m_queue.acquire();
        m_storage->clear();
    }
    co_return removed;
}

void Box::unregister() {
    m_open = false;
    if (auto registry = m_registry.lock()) {
        auto it = registry->open.find(m_name);
        if (it != registry->open.end() && it->second.get() == this) registry->open.erase(it);
    }
}

namespace {
// Marks the name as closing in the registry until the guard ends.
class ClosingMark {
public:
    ClosingMark(std::weak_ptr<RegistryState> registry, QString name) : m_registry(std::move(registry)), m_name(std::move(name)) {
        if (auto r = m_registry.lock()) r->closing[m_name] = m_done;
    }
    ~ClosingMark() {
        m_done.complete();
        if (auto r = m_registry.lock()) {
            auto it = r->closing.find(m_name);
            if (it != r->closing.end() && it->second.isDone()) r->closing.erase(it);
        }
    }

private:
    std::weak_ptr<RegistryState> m_registry;
    QString m_name;
    Completion m_done;
};
}  // namespace

QCoro::Task<void> Box::close() {
    if (!m_open) co_return;
    auto self = shared_from_this();
    unregister();
    if (!m_storage) co_return;
    ClosingMark mark(m_registry, m_name);
    auto turn = co_await m_queue.acquire();
    m_storage->close();
}

QCoro::Task<void> Box::deleteFromDisk() {
    auto self = shared_from_this();
    if (m_open) unregister();
    if (!m_storage)
        throw TarnError(TarnErrorKind::unsupported, QStringLiteral("This operation is unsupported for memory boxes."));
    ClosingMark mark(m_registry, m_name);
    auto turn = co_await m_queue.acquire();
    m_storage->deleteFiles();
}

std::vector<TarnValue> Box::resolve(const TarnList &list) const {
    auto registry = m_registry.lock();
    auto it = registry ? registry->open.find(list.boxName().toLower()) : decltype(registry->open.end()){};
    if (!registry || it == registry->open.end())
        throw TarnError(TarnErrorKind::state,
                        QStringLiteral("To use this list, you have to open the box \"%1\" first.").arg(list.boxName()));
    std::vector<TarnValue> members;
    for (const TarnKey &key : list.keys())
        if (auto v = it->second->get(key)) members.push_back(*v);
    return members;
}

}  // namespace brevlin::tarn
