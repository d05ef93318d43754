#pragma once
// The live entries of a box, ordered by key, and the undo records of batches whose file write
// has not finished yet.
//
// A batch changes the index at once (beginTransaction) and is either kept (commitTransaction,
// after its write) or undone (cancelTransaction, after its write failed). Writes finish in the
// order they were made, so commit and cancel always concern the oldest pending batch. Undoing a
// batch hands each replaced frame to the next pending batch that touched the same key, so a
// later batch's value is never overwritten by an earlier one's undo.

#include "app/boxstore/engine/StoredFrame.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace brevlin::tarn {

// A skip list of up to 12 levels from key to the key's live frame. A node rises a level with
// chance 1/4, so most nodes carry one link. The links live in the frames themselves (their level
// is drawn when the frame is made, newFrame), so the list allocates nothing of its own.
class OrderedKeyList {
public:
    static constexpr int kMaxLevels = 12;
    OrderedKeyList();
    ~OrderedKeyList();
    OrderedKeyList(const OrderedKeyList &) = delete;
    OrderedKeyList &operator=(const OrderedKeyList &) = delete;

    // A level count for a new frame, from the list's plain random source.
    int randomLevels();

    StoredFrame *find(const KeyView &key) const;
    // Inserts or replaces; returns the replaced frame, or null. The frame must have links.
    StoredFramePtr insert(StoredFramePtr frame);
    // REQUIRES: the frame's key sorts after every key of the list.
    void append(StoredFramePtr frame);
    const StoredFrame *last() const { return m_tail[0]; }
    // Unlinks the key; returns its frame, or null.
    StoredFramePtr remove(const KeyView &key);
    // Unlinks everything; returns how many keys it held.
    int clear();
    int length() const { return m_length; }
    int height() const { return m_height; }

    template <typename F>
    void forEach(F f) const {
        for (const StoredFrame *n = m_head[0]; n; n = n->next(0)) f(*n);
    }

private:
    StoredFrame *findGreaterOrEqual(const KeyView &key, StoredFrame **prev) const;
    StoredFrame *&link(StoredFrame *node, int level) { return node ? node->next(level) : m_head[level]; }
    void unlink(StoredFrame *node, StoredFrame **prev);
    // Links the frame behind prev[i] on each of its levels (prev has room for kMaxLevels).
    void linkAfter(StoredFramePtr frame, StoredFrame **prev);

    // A null node in `prev` or `m_tail` stands for the head.
    StoredFrame *m_head[kMaxLevels] = {};
    // The last node of each level, so that keys arriving in ascending order (files written in
    // key order, growing ids) are appended without a search.
    StoredFrame *m_tail[kMaxLevels] = {};
    int m_height = 1;
    int m_length = 0;
    uint64_t m_random;
};

class KeyIndex {
public:
    // A frame of this index's shape: a value frame gets its skip-list links, a deletion none.
    StoredFramePtr newFrame(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted, uint32_t length) {
        return StoredFrame::make(key, value, valueBytes, deleted, length, deleted ? 0 : m_entries.randomLevels());
    }
    // The level count newFrame would give a value frame, for frames made on other threads.
    int drawLevels() { return m_entries.randomLevels(); }

    // Applies a frame: a value frame sets its key, a deletion removes it. Counts a replaced or
    // removed frame as deleted; returns it, or null.
    StoredFramePtr insert(StoredFramePtr frame, bool publishEvents = true);
    // Applies the frames of a file, in file order, as insert() would one by one. Into an empty
    // index they are sorted first and linked in key order, which spares a search per frame.
    void load(std::vector<StoredFramePtr> frames);
    const StoredFrame *get(const TarnKey &key) const;
    const StoredFrame *get(const KeyView &key) const { return m_entries.find(key); }

    // Applies the batch; false (nothing queued) when it neither added nor replaced anything.
    bool beginTransaction(const std::vector<StoredFramePtr> &frames);
    void commitTransaction();
    void cancelTransaction();
    // Empties the index; returns how many keys it held. Batches still pending keep their place in
    // the queue but lose their undo records: the clear supersedes whatever they would restore.
    int clear();

    std::vector<StoredFramePtr> frames() const;  // key order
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
        std::vector<StoredFramePtr> added;  // the value frames of the batch, in batch order
        // Keyed by a view into the replaced frame itself, which the map keeps alive.
        std::map<KeyView, StoredFramePtr, KeyViewLess> replaced;
        bool addedHolds(const KeyView &k) const;
        void setReplaced(StoredFramePtr frame);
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
    void add(StoredFramePtr frame);
    void finish();

private:
    KeyIndex &m_index;
    bool m_deferring;
    std::vector<StoredFramePtr> m_frames;
};

}  // namespace brevlin::tarn
