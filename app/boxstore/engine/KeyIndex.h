#pragma once
// The live entries of a box, ordered by key, and the undo records of batches whose file write
// has not finished yet.
//
// A batch changes the index at once (beginTransaction) and is either kept (commitTransaction,
// after its write) or undone (cancelTransaction, after its write failed). Writes finish in the
// order they were made, so commit and cancel always concern the oldest pending batch. Undoing a
// batch hands each replaced frame to the next pending batch that touched the same key, so a
// later batch's value is never overwritten by an earlier one's undo.

#include "app/boxstore/engine/Frame.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace brevlin::tarn {

// A skip list of up to 12 levels from key to the key's live frame. A node rises a level with
// chance 1/4, so most nodes carry one link. Nodes are carved from blocks the list owns and
// recycled by height: loading a large box then costs no allocation per node, and closing it frees
// a few blocks instead of every node.
class OrderedKeyList {
public:
    static constexpr int kMaxLevels = 12;
    OrderedKeyList();
    ~OrderedKeyList();
    OrderedKeyList(const OrderedKeyList &) = delete;
    OrderedKeyList &operator=(const OrderedKeyList &) = delete;

    const FramePtr *find(const TarnKey &key) const;
    // Inserts or replaces; returns the replaced frame, or null.
    FramePtr insert(FramePtr frame);
    // Unlinks the key; returns its frame, or null.
    FramePtr remove(const TarnKey &key);
    // Unlinks everything; returns how many keys it held.
    int clear();
    int length() const { return m_length; }
    int height() const { return m_height; }

    template <typename F>
    void forEach(F f) const {
        for (Node *n = m_head->next[0]; n; n = n->next[0]) f(n->frame);
    }

private:
    struct Node {
        FramePtr frame;
        int levels;
        Node *next[1];  // `levels` links, allocated with the node
    };
    struct FreeSlot {
        FreeSlot *next;
    };
    Node *makeNode(FramePtr frame, int levels);
    void freeNode(Node *node);
    void releaseNodeMemory();
    int randomLevel();
    Node *findGreaterOrEqual(const TarnKey &key, Node **prev) const;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_blockNext = nullptr;
    size_t m_blockLeft = 0;
    size_t m_blockBytes = 0;  // of the newest block
    FreeSlot *m_free[kMaxLevels] = {};  // by levels - 1
    Node *m_head;
    // The last node of each level, so that keys arriving in ascending order (files written in
    // key order, growing ids) are appended without a search.
    Node *m_tail[kMaxLevels];
    int m_height = 1;
    int m_length = 0;
    uint64_t m_random;
};

class KeyIndex {
public:
    // Applies a frame: a value frame sets its key, a deletion removes it. Counts a replaced or
    // removed frame as deleted; returns it, or null.
    FramePtr insert(FramePtr frame, bool publishEvents = true);
    FramePtr get(const TarnKey &key) const;

    // Applies the batch; false (nothing queued) when it neither added nor replaced anything.
    bool beginTransaction(const std::vector<FramePtr> &frames);
    void commitTransaction();
    void cancelTransaction();
    // Empties the index; returns how many keys it held. Batches still pending keep their place in
    // the queue but lose their undo records: the clear supersedes whatever they would restore.
    int clear();

    std::vector<FramePtr> frames() const;  // key order
    int length() const { return m_entries.length(); }
    int deletedCount() const { return m_deleted; }
    void resetDeletedCount() { m_deleted = 0; }
    int pendingTransactions() const { return int(m_pending.size()); }

    template <typename F>
    void forEach(F f) const {
        m_entries.forEach(f);
    }

private:
    struct Transaction {
        std::vector<TarnKey> added;
        std::map<TarnKey, FramePtr> replaced;
        bool addedHolds(const TarnKey &k) const { return std::find(added.begin(), added.end(), k) != added.end(); }
    };

    OrderedKeyList m_entries;
    std::deque<Transaction> m_pending;
    int m_deleted = 0;
};

}  // namespace brevlin::tarn
