/*
 * Keeps a box's entries in key order in a skip list whose links live in the entries themselves,
 * and lets batches of writes be undone. A batch is applied to the list as soon as its transaction
 * begins, with what its keys held before set aside. Commit drops that record and cancel puts it
 * back; both take the oldest pending transaction, so they must come in the order the transactions
 * began. When a box is opened, IndexLoader appends frames as long as their keys rise, and
 * otherwise gathers them for one sorted load in finish.
 */
#include "app/boxstore/engine/KeyIndex.h"

#include <algorithm>
#include <random>
#include <utility>

namespace brevlin::tarn {

// The seed is made odd because a xorshift state of zero would stay zero and give every entry the
// same level.
OrderedKeyList::OrderedKeyList() : m_random(std::random_device{}() | 1) {}

OrderedKeyList::~OrderedKeyList() { clear(); }

// Each further level needs the two low bits to be zero, a chance of one in four: of 64 entries
// about 16 reach a second level and 4 a third. The result lies between 1 and kMaxLevels.
int OrderedKeyList::levelsFrom(uint64_t &state) {
    int level = 0;
    for (;;) {
        state ^= state << 13;  // xorshift64: a plain source, the level need not be secret
        state ^= state >> 7;
        state ^= state << 17;
        if ((state & 3) != 0 || level >= kMaxLevels - 1) break;
        ++level;
    }
    return level + 1;
}

// Walks from the top level down, going on at each level from where the one above ended. prev
// receives the last entry before the key on each level below m_height, null meaning the head.
// Among 10, 20 and 30, a search for 25 leaves prev[0] at 20 and returns 30.
StoredEntry *OrderedKeyList::findGreaterOrEqual(const KeyView &key, StoredEntry **prev) const {
    StoredEntry *x = nullptr;  // the head
    for (int level = m_height - 1; level >= 0; --level) {
        for (;;) {
            StoredEntry *next = x ? x->next(level) : m_head[level];
            if (!next || compareKeys(next->keyView(), key) >= 0) break;
            x = next;
        }
        if (prev) prev[level] = x;
    }
    return x ? x->next(0) : m_head[0];
}

StoredEntry *OrderedKeyList::find(const KeyView &key) const {
    StoredEntry *n = findGreaterOrEqual(key, nullptr);
    return n && compareKeys(n->keyView(), key) == 0 ? n : nullptr;
}

// prev must hold the node's direct predecessor on each level it is linked in. The length, the
// height and the list's reference to the node are left to the caller.
void OrderedKeyList::unlink(StoredEntry *node, StoredEntry **prev) {
    for (int i = 0; i < node->linkedLevels(); ++i) {
        link(prev[i], i) = node->next(i);
        if (m_tail[i] == node) m_tail[i] = prev[i];
    }
}

StoredEntryPtr OrderedKeyList::insert(StoredEntryPtr frame) {
    StoredEntry *prev[kMaxLevels];
    StoredEntryPtr replaced;
    const KeyView key = frame->keyView();
    // A key past the last entry needs no search: the last entry of each level is its predecessor
    // there.
    if (m_length > 0 && compareKeys(m_tail[0]->keyView(), key) < 0) {
        std::copy(m_tail, m_tail + m_height, prev);
    } else if (StoredEntry *n = findGreaterOrEqual(key, prev); n && compareKeys(n->keyView(), key) == 0) {
        // The links live in the entries, so the new entry takes the old one's place by relinking.
        unlink(n, prev);
        // Takes over the reference the list held, so the old entry lives on with the caller.
        replaced = StoredEntryPtr::adopt(n);
        --m_length;
    }
    linkAfter(std::move(frame), prev);
    // The old entry may have been the only one on the top levels. The height is lowered after
    // linking, since the new entry may fill them again.
    if (replaced)
        while (m_height > 1 && !m_head[m_height - 1]) --m_height;
    return replaced;
}

// Inserts a run of rising keys without searching from the head each time. The fingers hold, for
// each level, where the previous call ended; they start as null and belong to one run, during
// which nothing else may change the list.
StoredEntryPtr OrderedKeyList::insertAscending(StoredEntryPtr frame, StoredEntry **finger) {
    const KeyView key = frame->keyView();
    StoredEntry *prev[kMaxLevels];
    StoredEntry *x = nullptr;  // the head
    for (int level = m_height - 1; level >= 0; --level) {
        // The finger of this level starts the walk when it lies past where the level above ended.
        if (StoredEntry *f = finger[level]; f && (!x || compareKeys(x->keyView(), f->keyView()) < 0)) x = f;
        for (;;) {
            StoredEntry *next = x ? x->next(level) : m_head[level];
            if (!next || compareKeys(next->keyView(), key) >= 0) break;
            x = next;
        }
        prev[level] = x;
    }
    StoredEntryPtr replaced;
    if (StoredEntry *n = x ? x->next(0) : m_head[0]; n && compareKeys(n->keyView(), key) == 0) {
        unlink(n, prev);
        replaced = StoredEntryPtr::adopt(n);
        --m_length;
    }
    StoredEntry *node = frame.get();
    linkAfter(std::move(frame), prev);
    if (replaced)
        while (m_height > 1 && !m_head[m_height - 1]) --m_height;
    // The next key lies past this node, so the node is the closest start on its own levels and its
    // predecessor on those above. Levels beyond the height are set to null.
    for (int i = 0; i < kMaxLevels; ++i) finger[i] = i < node->linkedLevels() ? node : i < m_height ? prev[i] : nullptr;
    return replaced;
}

// The key must be greater than the last one in the list; this is not compared here, and a smaller
// key would break the order searches rely on.
void OrderedKeyList::append(StoredEntryPtr frame) {
    StoredEntry *prev[kMaxLevels];
    std::copy(m_tail, m_tail + m_height, prev);
    linkAfter(std::move(frame), prev);
}

void OrderedKeyList::linkAfter(StoredEntryPtr frame, StoredEntry **prev) {
    int level = frame->levels() - 1;
    // The list grows by at most one level per entry, so a taller entry is linked in fewer levels
    // than it has room for. At height 2, an entry of five levels is linked in three. The new level
    // has only the head before it.
    if (level >= m_height) {
        level = m_height;
        prev[level] = nullptr;
        ++m_height;
    }
    // The list now owns the reference the pointer held; remove, clear and a replacing insert take
    // it back with adopt.
    StoredEntry *node = frame.release();
    node->setLinkedLevels(level + 1);
    for (int i = 0; i <= level; ++i) {
        StoredEntry *&before = link(prev[i], i);
        node->next(i) = before;
        before = node;
        // An entry with nothing after it is the last of its level; append and the short path of
        // insert depend on these tails.
        if (!node->next(i)) m_tail[i] = node;
    }
    ++m_length;
}

StoredEntryPtr OrderedKeyList::remove(const KeyView &key) {
    StoredEntry *prev[kMaxLevels];
    StoredEntry *n = findGreaterOrEqual(key, prev);
    if (!n || compareKeys(n->keyView(), key) != 0) return nullptr;
    unlink(n, prev);
    while (m_height > 1 && !m_head[m_height - 1]) --m_height;
    --m_length;
    return StoredEntryPtr::adopt(n);
}

int OrderedKeyList::clear() {
    for (StoredEntry *n = m_head[0]; n;) {
        // The link is read first, because dropping the list's reference may free the entry.
        StoredEntry *next = n->next(0);
        StoredEntryPtr::adopt(n);  // drops the list's reference
        n = next;
    }
    std::fill(std::begin(m_head), std::end(m_head), nullptr);
    std::fill(std::begin(m_tail), std::end(m_tail), nullptr);
    m_height = 1;
    return std::exchange(m_length, 0);
}

StoredEntryPtr KeyIndex::insert(StoredEntryPtr frame, bool) {
    // A deletion is not stored: it only takes out what the key held. m_deleted counts the entries
    // replaced or removed this way.
    StoredEntryPtr old = frame->deleted() ? m_entries.remove(frame->keyView()) : m_entries.insert(std::move(frame));
    if (old) ++m_deleted;
    return old;
}

void KeyIndex::load(std::vector<StoredEntryPtr> frames) {
    if (m_entries.length() > 0) {
        for (StoredEntryPtr &f : frames) insert(std::move(f), false);
        return;
    }
    // Sorted by key, frames of one key in file order; a file written in key order is left as is.
    auto before = [](const StoredEntryPtr &a, const StoredEntryPtr &b) {
        return compareKeys(a->keyView(), b->keyView()) < 0;
    };
    // The sort must be stable, or an older frame of a key could end up last and win over the newer
    // one.
    if (!std::is_sorted(frames.begin(), frames.end(), before)) std::stable_sort(frames.begin(), frames.end(), before);
    for (size_t i = 0; i < frames.size();) {
        // One key's frames in file order: each after the first replaces or removes what the
        // key held, the first finds nothing.
        size_t end = i + 1;
        while (end < frames.size() && compareKeys(frames[i]->keyView(), frames[end]->keyView()) == 0) ++end;
        bool present = false;
        // Counts what inserting the frames one by one would count. For put, put, delete, put, the
        // second and third each displace an entry, so m_deleted rises by 2 and the last frame is
        // kept.
        for (size_t k = i; k < end; ++k) {
            if (present) ++m_deleted;
            present = !frames[k]->deleted();
        }
        if (present) m_entries.insert(std::move(frames[end - 1]));
        i = end;
    }
}

// While keys rise and no deletion comes, frames go straight to the end of the list. The first
// frame that breaks this moves the loaded entries into m_frames and empties the list, which then
// stays empty until finish.
void IndexLoader::add(StoredEntryPtr frame) {
    if (!m_deferring) {
        const StoredEntry *last = m_index.m_entries.last();
        if (!frame->deleted() && (!last || compareKeys(last->keyView(), frame->keyView()) < 0)) {
            m_index.m_entries.append(std::move(frame));
            return;
        }
        m_deferring = true;
        m_frames = m_index.entries();  // key order is file order so far
        m_index.m_entries.clear();
    }
    m_frames.push_back(std::move(frame));
}

// Must follow the last add, or the gathered frames never reach the index.
void IndexLoader::finish() {
    if (m_deferring) m_index.load(std::exchange(m_frames, {}));
}

// Returns null for a key that is absent or cannot be stored. The pointer carries no reference, so
// it is good only while something else keeps the entry.
const StoredEntry *KeyIndex::get(const TarnKey &key) const {
    const KeyBytes bytes(key);
    return bytes.storable() ? m_entries.find(bytes.view()) : nullptr;
}

void KeyIndex::Transaction::setReplaced(StoredEntryPtr frame) {
    // The old pair is erased rather than assigned to, since emplace leaves an existing key as it
    // is and the map's key should view the frame stored with it.
    replaced.erase(frame->keyView());
    const KeyView key = frame->keyView();
    replaced.emplace(key, std::move(frame));
}

bool KeyIndex::beginTransaction(const std::vector<StoredEntryPtr> &frames) {
    Transaction t;
    for (const StoredEntryPtr &frame : frames) {
        const KeyView key = frame->keyView();
        // Only what the key held before the batch is restored by an undo, not an earlier frame
        // of the same batch.
        const bool touched = t.replaced.count(key) || t.addedHolds(key);
        if (!frame->deleted()) t.add(frame);
        // If a key holds A and the batch writes B and then C, only A is kept for the undo; B is
        // dropped when C replaces it.
        if (StoredEntryPtr old = insert(frame); old && !touched) t.replaced.emplace(old->keyView(), std::move(old));
    }
    // False means that nothing was queued, so the caller must not commit or cancel for this batch:
    // that would take another transaction's turn.
    if (t.added.empty() && t.replaced.empty()) return false;
    m_pending.push_back(std::move(t));
    return true;
}

// order lists positions in frames by rising key, as insertAscending needs. Each frame is linked as
// an entry with no check for deletions, so the batch must hold values only.
bool KeyIndex::beginSortedTransaction(const std::vector<StoredEntryPtr> &frames, const std::vector<uint32_t> &order) {
    if (frames.empty()) return false;
    Transaction t;
    t.added = frames;
    t.sortedKeys.reserve(order.size());
    StoredEntry *finger[OrderedKeyList::kMaxLevels] = {};
    for (const uint32_t i : order) {
        const StoredEntryPtr &frame = frames[i];
        const KeyView key = frame->keyView();
        // A key's frames come together: only the first finds what the key held before the batch.
        const bool touched = !t.sortedKeys.empty() && t.sortedKeys.back() == key;
        if (!touched) t.sortedKeys.push_back(key);
        StoredEntryPtr old = m_entries.insertAscending(frame, finger);
        if (!old) continue;
        ++m_deleted;
        if (!touched) t.replaced.emplace(old->keyView(), std::move(old));
    }
    m_pending.push_back(std::move(t));
    return true;
}

// The entries are in the index already; only the means to undo them goes.
void KeyIndex::commitTransaction() {
    if (!m_pending.empty()) m_pending.pop_front();
}

void KeyIndex::cancelTransaction() {
    if (m_pending.empty()) return;
    Transaction t = std::move(m_pending.front());
    m_pending.pop_front();
    // If a later transaction touched the key, its value stays in the index and the old frame
    // becomes what that transaction would restore. With A held, then B and C written by two
    // transactions, cancelling the first leaves C in place and turns the second's replaced frame
    // from B into A.
    for (auto &[key, frame] : t.replaced) {
        bool handedOn = false;
        for (Transaction &other : m_pending) {
            if (other.replaced.count(key) || other.addedHolds(key)) {
                other.setReplaced(frame);
                handedOn = true;
                break;
            }
        }
        if (!handedOn) m_entries.insert(frame);
    }
    for (const StoredEntryPtr &added : t.added) {
        const KeyView key = added->keyView();
        const bool overridden = t.replaced.count(key) > 0;
        bool found = false;
        for (Transaction &other : m_pending) {
            if (auto it = other.replaced.find(key); it != other.replaced.end()) {
                // The key held nothing before the cancelled batch, so the later transaction must
                // not bring the cancelled value back; without a replaced frame, its own cancel
                // removes the key.
                if (!overridden) other.replaced.erase(it);
                found = true;
                break;
            }
            if (other.addedHolds(key)) {
                found = true;
                break;
            }
        }
        // No later transaction touched the key and it held nothing before, so it goes. Removal is
        // by key, which still works after repack has put copies in place of the entries.
        if (!found && !overridden) m_entries.remove(key);
    }
}

int KeyIndex::clear() {
    const int n = m_entries.clear();
    // The transactions stay in the queue, so that each commit or cancel still to come takes its
    // own.
    for (Transaction &t : m_pending) {
        t.added.clear();
        t.addedKeys.clear();
        t.replaced.clear();
    }
    m_deleted = 0;
    return n;
}

void KeyIndex::repack(EntryArena &arena) {
    const std::vector<StoredEntryPtr> old = entries();  // keeps the keys and values read below
    m_entries.clear();
    for (const StoredEntryPtr &e : old) {
        // The copy keeps the levels of the old entry, so the shape of the list carries over, and
        // key order lets append link it without a search.
        StoredEntryPtr copy = arena.make(e->keyView(), e->valueData(), e->valueSize(), false, e->length(), e->levels());
        copy->setOffset(e->offset());
        m_entries.append(std::move(copy));
    }
}

// The result shares the entries in key order and holds a reference to each, so they outlive a
// clear of the list; repack and IndexLoader rely on that.
std::vector<StoredEntryPtr> KeyIndex::entries() const {
    std::vector<StoredEntryPtr> out;
    out.reserve(size_t(length()));
    m_entries.forEach([&](const StoredEntry &f) { out.push_back(StoredEntryPtr::share(const_cast<StoredEntry *>(&f))); });
    return out;
}

}  // namespace brevlin::tarn
