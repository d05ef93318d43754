#pragma once
// The live entries of a box, ordered by key, and the undo records of batches whose file write
// has not finished yet.
//
// A batch changes the index at once (beginTransaction) and is either kept (commitTransaction,
// after its write) or undone (cancelTransaction, after its write failed). Writes finish in the
// order they were made, so commit and cancel always concern the oldest pending batch. Undoing a
// batch hands each replaced entry to the next pending batch that touched the same key, so a
// later batch's value is never overwritten by an earlier one's undo.

#include "app/boxstore/engine/StoredEntry.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace brevlin::tarn {

// A skip list of up to 12 levels from key to the key's live entry. A node rises a level with
// chance 1/4, so most nodes carry one link. The links live in the entries themselves (their level
// is drawn when the entry is made, newEntry), so the list allocates nothing of its own.
class OrderedKeyList {
public:
    static constexpr int kMaxLevels = 12;
    OrderedKeyList();
    ~OrderedKeyList();
    OrderedKeyList(const OrderedKeyList &) = delete;
    OrderedKeyList &operator=(const OrderedKeyList &) = delete;

    // A level count for a new entry, from the list's plain random source.
    int randomLevels() { return levelsFrom(m_random); }
    // The same from another xorshift state (never 0).
    static int levelsFrom(uint64_t &state);
    uint64_t randomSeed() {
        levelsFrom(m_random);
        return (m_random * 0x9E3779B97F4A7C15ull) | 1;
    }

    StoredEntry *find(const KeyView &key) const;
    // Inserts or replaces; returns the replaced entry, or null. The entry must have links.
    StoredEntryPtr insert(StoredEntryPtr frame);
    // insert() for entries taken in ascending key order: the search starts from `finger`, where
    // the one before left off (kMaxLevels nodes, all null before the first), not from the head.
    StoredEntryPtr insertAscending(StoredEntryPtr frame, StoredEntry **finger);
    // REQUIRES: the entry's key sorts after every key of the list.
    void append(StoredEntryPtr frame);
    const StoredEntry *last() const { return m_tail[0]; }
    // Unlinks the key; returns its entry, or null.
    StoredEntryPtr remove(const KeyView &key);
    // Unlinks everything; returns how many keys it held.
    int clear();
    int length() const { return m_length; }
    int height() const { return m_height; }

    template <typename F>
    void forEach(F f) const {
        for (const StoredEntry *n = m_head[0]; n; n = n->next(0)) {
            // Each step waits for the node it follows, but the entries of an opened box lie one
            // after another in key order: fetching ahead by address keeps the walk off memory.
            __builtin_prefetch(reinterpret_cast<const char *>(n) + kWalkAheadBytes);
            f(*n);
        }
    }

private:
    static constexpr int kWalkAheadBytes = 1024;
    StoredEntry *findGreaterOrEqual(const KeyView &key, StoredEntry **prev) const;
    StoredEntry *&link(StoredEntry *node, int level) { return node ? node->next(level) : m_head[level]; }
    void unlink(StoredEntry *node, StoredEntry **prev);
    // Links the entry behind prev[i] on each of its levels (prev has room for kMaxLevels).
    void linkAfter(StoredEntryPtr frame, StoredEntry **prev);

    // A null node in `prev` or `m_tail` stands for the head.
    StoredEntry *m_head[kMaxLevels] = {};
    // The last node of each level, so that keys arriving in ascending order (files written in
    // key order, growing ids) are appended without a search.
    StoredEntry *m_tail[kMaxLevels] = {};
    int m_height = 1;
    int m_length = 0;
    uint64_t m_random;
};

class KeyIndex {
public:
    // An entry of this index's shape: a value gets its skip-list links, a deletion none.
    StoredEntryPtr newEntry(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted, uint32_t length) {
        return StoredEntry::make(key, value, valueBytes, deleted, length, deleted ? 0 : m_entries.randomLevels());
    }
    // The level count newEntry would give a value, for entries made on other threads.
    int drawLevels() { return m_entries.randomLevels(); }
    // A seed for levelsFrom, on a thread that makes entries of this index away from it.
    uint64_t drawSeed() { return m_entries.randomSeed(); }
    static int levelsFrom(uint64_t &state) { return OrderedKeyList::levelsFrom(state); }

    // Applies an entry: a value sets its key, a deletion removes it. Counts a replaced or removed
    // entry as deleted; returns it, or null.
    StoredEntryPtr insert(StoredEntryPtr frame, bool publishEvents = true);
    // Applies the frames of a file, in file order, as insert() would one by one. Into an empty
    // index they are sorted first and linked in key order, which spares a search per frame.
    void load(std::vector<StoredEntryPtr> frames);
    const StoredEntry *get(const TarnKey &key) const;
    const StoredEntry *get(const KeyView &key) const { return m_entries.find(key); }

    // Applies the batch; false (nothing queued) when it neither added nor replaced anything.
    bool beginTransaction(const std::vector<StoredEntryPtr> &frames);
    // The same for a batch of values (no deletion) whose order by key was found elsewhere: `order`
    // lists the frames' places sorted by key, a key's frames in batch order. Applied in that
    // order, its entries are linked without a search from the head each, and its keys need no
    // set of their own: the sorted order is their lookup.
    bool beginSortedTransaction(const std::vector<StoredEntryPtr> &frames, const std::vector<uint32_t> &order);
    void commitTransaction();
    void cancelTransaction();
    // Empties the index; returns how many keys it held. Batches still pending keep their place in
    // the queue but lose their undo records: the clear supersedes whatever they would restore.
    int clear();

    // Copies every entry, value and all, into `arena`'s blocks in place of the one the index
    // held (the arena must have no backing); the order, levels and offsets stay.
    void repack(EntryArena &arena);

    std::vector<StoredEntryPtr> entries() const;  // key order
    int length() const { return m_entries.length(); }
    int deletedCount() const { return m_deleted; }
    void resetDeletedCount() { m_deleted = 0; }
    int pendingTransactions() const { return int(m_pending.size()); }

    template <typename F>
    void forEach(F f) const {
        m_entries.forEach(f);
    }

private:
    friend class IndexLoader;
    struct Transaction {
        // Up to this many values a batch looks its keys up in `added` itself; most batches are a
        // single put, and a set of their keys would cost an allocation each.
        static constexpr size_t kScannedKeys = 16;
        std::vector<StoredEntryPtr> added;  // the values of the batch, in batch order
        // The keys of `added` once there are more than kScannedKeys, viewing into its frames: a
        // batch of n keys is checked in n log n, not n squared.
        std::set<KeyView, KeyViewLess> addedKeys;
        // Keyed by a view into the replaced entry itself, which the map keeps alive.
        std::map<KeyView, StoredEntryPtr, KeyViewLess> replaced;
        // Views of the added keys in key order, for a batch applied by beginSortedTransaction
        // (addedKeys is then left empty).
        std::vector<KeyView> sortedKeys;
        bool addedHolds(const KeyView &k) const {
            if (!sortedKeys.empty()) return std::binary_search(sortedKeys.begin(), sortedKeys.end(), k, KeyViewLess());
            if (added.size() > kScannedKeys) return addedKeys.count(k) > 0;
            return std::any_of(added.begin(), added.end(), [&](const StoredEntryPtr &f) { return f->keyView() == k; });
        }
        void add(const StoredEntryPtr &frame) {
            added.push_back(frame);
            if (added.size() == kScannedKeys + 1)
                for (const StoredEntryPtr &f : added) addedKeys.insert(f->keyView());
            else if (added.size() > kScannedKeys + 1)
                addedKeys.insert(frame->keyView());
        }
        void setReplaced(StoredEntryPtr frame);
    };

    OrderedKeyList m_entries;
    std::deque<Transaction> m_pending;
    int m_deleted = 0;
};

// Feeds the frames of a file to an index as they are read, in file order. While keys arrive in
// ascending order with no deletion (a file written in key order) each frame is linked at once,
// while it is still in the cache; from the first frame that breaks the order on, the frames are
// kept and applied together by KeyIndex::load when the file has been read.
class IndexLoader {
public:
    explicit IndexLoader(KeyIndex &index) : m_index(index), m_deferring(index.length() > 0) {}
    void add(StoredEntryPtr frame);
    void finish();

private:
    KeyIndex &m_index;
    bool m_deferring;
    std::vector<StoredEntryPtr> m_frames;
};

}  // namespace brevlin::tarn
