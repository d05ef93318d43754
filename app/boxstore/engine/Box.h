#pragma once
// One open box: every live entry in memory, in key order, with each change appended to the box
// file as frames. Reads are synchronous and see a change as soon as its call is made; writes,
// compaction, clear, close and delete are file operations that run one at a time in the order
// they were requested (a queue per box) and complete their task when done on disk. A write whose
// file operation fails is undone in memory and its task throws.
//
// Boxes are made by BoxRegistry::openBox and shared: the registry keeps the open ones, callers
// keep what they opened. After close() or deleteFromDisk() every operation throws
// TarnError(state) "Box has already been closed."; a write called before still completes, and
// succeeds once its frames are in the file.

#include "app/boxstore/engine/BoxOperationLock.h"
#include "app/boxstore/engine/StoredEntry.h"
#include "app/boxstore/engine/TarnValue.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlin::tarn {

class BoxFileStorage;
class FrameWriter;
class KeyIndex;
class BoxCipher;
class TypeRegistry;
struct RegistryState;

// The kind of value a box was opened for; opening an open box for another kind is refused.
enum class BoxValueType { dynamic, string, integer, number, boolean };
// "dynamic", "String", "int", "double", "bool".
const char *toName(BoxValueType type);

using BoxEntries = std::vector<std::pair<TarnKey, TarnValue>>;

// A box's entries in key order as views of the bytes the box holds, without a copy: each key as
// UTF-8 (an int key as its decimal digits) and each value that is a text as its UTF-8. The views
// stay valid for the life of this object whatever the box does meanwhile (writes, clear, close):
// it shares the entries they point into. Made and destroyed on the box's thread (or on the thread
// that opens the box, before anyone else has it), the views may be read on any thread in between.
class EntryViews {
public:
    EntryViews() = default;
    EntryViews(EntryViews &&) noexcept = default;
    EntryViews &operator=(EntryViews &&) noexcept = default;
    EntryViews(const EntryViews &) = delete;  // the shares are counted on one thread
    EntryViews &operator=(const EntryViews &) = delete;

    size_t size() const { return m_entries.size(); }
    std::string_view key(size_t i) const {
        if (!m_keys.empty()) return m_keys[i];
        const KeyView k = m_entries[i]->keyView();
        return std::string_view(k.utf8, k.size);
    }
    bool isText(size_t i) const { return text(i).data() != nullptr; }
    std::string_view text(size_t i) const { return m_entries[i]->textValue(); }  // empty unless isText(i)
    // The shared block that entry i lives in, or null (an entry written since the box opened).
    // A text in a block may be sliced by holding a reference of the block, and at least
    // EntryArena::kReadPastBytes bytes past its end can be read.
    SharedBlock *block(size_t i) const { return m_entries[i]->block(); }
    const StoredEntry &entry(size_t i) const { return *m_entries[i]; }

private:
    friend class Box;
    std::vector<StoredEntryPtr> m_entries;
    // Each key as text when the box holds an int key (its digits in m_intKeys, where a deque
    // never moves them); empty when every key is a text, which its entry holds.
    std::vector<std::string_view> m_keys;
    std::deque<std::string> m_intKeys;
};

// Sees a box's entries as its opening makes them, on the threads that check them: a reader of
// the whole box starts on an entry while its bytes are still in the cache, and in step with the
// decryption rather than after it.
class OpeningObserver {
public:
    virtual ~OpeningObserver() = default;
    // entries[0, count) are the frames numbered first, first + 1, ... (their place in the file),
    // checked and made, with their offsets set. Only the file's leading run is shown: the frames
    // from its start as long as their keys ascend and none is a deletion (a box written whole, in
    // key order, is shown whole). Its entries stay where they are made, unless later frames leave
    // under half of the file live and the opening copies the live entries out of its image; the
    // frames past the run, which may replace any before them, are left to opened(). Called on any
    // of the opening threads, at once on several, at most once for a frame and in no set order;
    // frames past a bad one may be shown too, which the opening then drops. The entries live
    // while the call runs, and as long as their block (StoredEntry::block) after it. Must not
    // throw.
    virtual void made(size_t first, StoredEntry *const *entries, size_t count) noexcept = 0;
    // Every entry of the opened box, on the thread that opened it, before the box is registered
    // and so while it is nobody else's: the reader may finish its work there too. Not called
    // when the opening fails. Must not throw.
    virtual void opened(EntryViews) noexcept {}
};

class Box : public std::enable_shared_from_this<Box> {
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    const QString &name() const { return m_name; }  // lower case
    BoxValueType valueType() const { return m_valueType; }
    bool isOpen() const { return m_open; }
    bool isInMemory() const;
    const BoxCipher *cipher() const;
    QString path() const;  // the box file; empty for a memory box

    // Memory only. A stored null reads as none too.
    std::optional<TarnValue> get(const TarnKey &key) const;
    int length() const;
    bool isNotEmpty() const { return length() > 0; }
    std::vector<TarnKey> keys() const;      // key order
    std::vector<TarnValue> values() const;  // key order
    // Every entry, uncopied (see EntryViews).
    EntryViews entryViews() const;
    // Frames made obsolete since the file was loaded or last compacted.
    int deletedCount() const;

    QCoro::Task<void> put(TarnKey key, TarnValue value);
    // One frame per entry, in the entries' order, appended as one batch with one write. A batch of
    // a megabyte or more is encoded, enciphered and written by workers, its place in the file
    // taken at the call; it is seen at once all the same: a read or change of the box made
    // before its worker is done waits for it.
    QCoro::Task<void> putAll(BoxEntries entries);
    QCoro::Task<void> deleteKey(TarnKey key);
    // One deletion frame per given key that the box holds; absent keys are skipped.
    QCoro::Task<void> deleteAll(std::vector<TarnKey> keys);
    // Empties memory at once and the file in queue order; gives the number of entries removed.
    QCoro::Task<int> clear();
    // Rewrites the file without obsolete frames; returns at once when one is already queued.
    QCoro::Task<void> compact();
    QCoro::Task<void> close();
    // Closes the box and deletes its box file and lock file (a compaction file is left alone).
    // A memory box is closed and then refused: TarnError(unsupported).
    QCoro::Task<void> deleteFromDisk();

    // Resolves an object list read from a file against the boxes open in the registry.
    std::vector<TarnValue> resolve(const TarnList &list) const;

private:
    friend class BoxRegistry;
    // A file box when `storage` is given, else a memory box.
    Box(QString name, BoxValueType type, std::unique_ptr<BoxFileStorage> storage, std::shared_ptr<const TypeRegistry> types,
        std::weak_ptr<RegistryState> registry);
    struct LargeBatch;
    void checkOpen() const;
    // checkOpen, then the large batches still being made on workers are put into the index (the
    // call waiting for their workers), so that what reads or changes it sees them.
    void settle() const;
    void applyLargeBatchesThrough(const LargeBatch *last) const;
    QCoro::Task<void> writeLargeBatch(BoxEntries entries, int64_t estimate);
    QCoro::Task<void> writeSmallBatch(BoxEntries entries, bool deletions);
    // The file side of a batch the index holds: its bytes appended in its turn (by a worker when
    // `onWorker`), then kept, or undone when the write fails.
    QCoro::Task<void> appendBatch(BoxOperationLock::Turn turn, const std::vector<StoredEntryPtr> &frames, const char *data,
                                  int64_t n, bool onWorker);
    void unregister();
    QCoro::Task<void> writeFrames(BoxEntries entries, bool deletions);
    bool needsCompaction() const;

    // Fixed after construction.
    const QString m_name;
    const BoxValueType m_valueType;
    const std::weak_ptr<RegistryState> m_registry;
    const std::shared_ptr<const TypeRegistry> m_types;
    const std::unique_ptr<BoxFileStorage> m_storage;
    // Changed synchronously by calls; the queue orders only the file side.
    const std::unique_ptr<KeyIndex> m_index;
    const std::unique_ptr<FrameWriter> m_writer;  // reused by every batch but a large one; its buffer only grows
    BoxOperationLock m_queue;
    // Large batches whose frames and entries a worker is making, in call order; each goes into
    // the index when its worker is done, or earlier, when anything needs the index.
    mutable std::deque<std::shared_ptr<LargeBatch>> m_large;
    bool m_open = true;
};

}  // namespace brevlin::tarn
