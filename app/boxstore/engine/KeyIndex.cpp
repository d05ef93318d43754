#include "app/boxstore/engine/KeyIndex.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <utility>

namespace brevlin::tarn {

namespace {
constexpr size_t kFirstBlockBytes = 1024;  // small boxes stay small
constexpr size_t kLargestBlockBytes = 64 * 1024;
}  // namespace

OrderedKeyList::Node *OrderedKeyList::makeNode(FramePtr frame, int levels) {
    const size_t bytes = sizeof(Node) + sizeof(Node *) * size_t(levels - 1);
    void *mem;
    if (FreeSlot *slot = m_free[levels - 1]) {
        m_free[levels - 1] = slot->next;
        slot->~FreeSlot();
        mem = slot;
    } else {
        if (m_blockLeft < bytes) {
            m_blockBytes = m_blocks.empty() ? kFirstBlockBytes : std::min(2 * m_blockBytes, kLargestBlockBytes);
            const size_t size = std::max(bytes, m_blockBytes);
            m_blocks.emplace_back(new char[size]);
            m_blockNext = m_blocks.back().get();
            m_blockLeft = size;
        }
        mem = m_blockNext;
        m_blockNext += bytes;  // a multiple of 8, so every node stays aligned
        m_blockLeft -= bytes;
    }
    Node *node = new (mem) Node{std::move(frame), levels, {nullptr}};
    for (int i = 0; i < levels; ++i) node->next[i] = nullptr;
    return node;
}

void OrderedKeyList::freeNode(Node *node) {
    const int levels = node->levels;
    node->~Node();
    m_free[levels - 1] = new (node) FreeSlot{m_free[levels - 1]};
}

void OrderedKeyList::releaseNodeMemory() {
    m_blocks.clear();
    m_blockNext = nullptr;
    m_blockLeft = 0;
    std::fill(std::begin(m_free), std::end(m_free), nullptr);
}

OrderedKeyList::OrderedKeyList() : m_random(std::random_device{}() | 1) {
    void *mem = std::malloc(sizeof(Node) + sizeof(Node *) * (kMaxLevels - 1));
    if (!mem) throw std::bad_alloc();
    m_head = new (mem) Node{nullptr, kMaxLevels, {nullptr}};
    for (int i = 0; i < kMaxLevels; ++i) m_head->next[i] = nullptr;
    std::fill(std::begin(m_tail), std::end(m_tail), m_head);
}

OrderedKeyList::~OrderedKeyList() {
    clear();
    m_head->~Node();
    std::free(m_head);
}

int OrderedKeyList::randomLevel() {
    int level = 0;
    for (;;) {
        m_random ^= m_random << 13;  // xorshift64: a plain source, the level need not be secret
        m_random ^= m_random >> 7;
        m_random ^= m_random << 17;
        if ((m_random & 3) != 0 || level >= kMaxLevels - 1) break;
        ++level;
    }
    return level;
}

OrderedKeyList::Node *OrderedKeyList::findGreaterOrEqual(const TarnKey &key, Node **prev) const {
    Node *x = m_head;
    for (int level = m_height - 1; level >= 0; --level) {
        while (x->next[level] && x->next[level]->frame->key < key) x = x->next[level];
        if (prev) prev[level] = x;
    }
    return x->next[0];
}

const FramePtr *OrderedKeyList::find(const TarnKey &key) const {
    Node *n = findGreaterOrEqual(key, nullptr);
    return n && n->frame->key == key ? &n->frame : nullptr;
}

FramePtr OrderedKeyList::insert(FramePtr frame) {
    Node *prev[kMaxLevels];
    if (m_length > 0 && m_tail[0]->frame->key < frame->key) {
        std::copy(m_tail, m_tail + m_height, prev);
    } else {
        Node *n = findGreaterOrEqual(frame->key, prev);
        if (n && n->frame->key == frame->key) return std::exchange(n->frame, std::move(frame));
    }
    int level = randomLevel();
    if (level >= m_height) {
        level = m_height;
        prev[level] = m_head;
        ++m_height;
    }
    Node *node = makeNode(std::move(frame), level + 1);
    for (int i = 0; i <= level; ++i) {
        node->next[i] = prev[i]->next[i];
        prev[i]->next[i] = node;
        if (!node->next[i]) m_tail[i] = node;
    }
    ++m_length;
    return nullptr;
}

FramePtr OrderedKeyList::remove(const TarnKey &key) {
    Node *prev[kMaxLevels];
    Node *n = findGreaterOrEqual(key, prev);
    if (!n || !(n->frame->key == key)) return nullptr;
    for (int i = 0; i < n->levels; ++i) {
        prev[i]->next[i] = n->next[i];
        if (m_tail[i] == n) m_tail[i] = prev[i];
    }
    while (m_height > 1 && !m_head->next[m_height - 1]) --m_height;
    FramePtr frame = std::move(n->frame);
    freeNode(n);
    --m_length;
    return frame;
}

int OrderedKeyList::clear() {
    for (Node *n = m_head->next[0]; n;) {
        Node *next = n->next[0];
        n->~Node();
        n = next;
    }
    releaseNodeMemory();
    for (int i = 0; i < kMaxLevels; ++i) m_head->next[i] = nullptr;
    std::fill(std::begin(m_tail), std::end(m_tail), m_head);
    m_height = 1;
    return std::exchange(m_length, 0);
}

FramePtr KeyIndex::insert(FramePtr frame, bool) {
    FramePtr old = frame->deleted ? m_entries.remove(frame->key) : m_entries.insert(frame);
    if (old) ++m_deleted;
    return old;
}

FramePtr KeyIndex::get(const TarnKey &key) const {
    const FramePtr *f = m_entries.find(key);
    return f ? *f : nullptr;
}

bool KeyIndex::beginTransaction(const std::vector<FramePtr> &frames) {
    Transaction t;
    for (const FramePtr &frame : frames) {
        if (!frame->deleted) t.added.push_back(frame->key);
        if (FramePtr old = insert(frame)) t.replaced.emplace(frame->key, std::move(old));
    }
    if (t.added.empty() && t.replaced.empty()) return false;
    m_pending.push_back(std::move(t));
    return true;
}

void KeyIndex::commitTransaction() {
    if (!m_pending.empty()) m_pending.pop_front();
}

void KeyIndex::cancelTransaction() {
    if (m_pending.empty()) return;
    Transaction t = std::move(m_pending.front());
    m_pending.pop_front();
    for (auto &[key, frame] : t.replaced) {
        bool handedOn = false;
        for (Transaction &other : m_pending) {
            if (other.replaced.count(key)) {
                other.replaced[key] = frame;
                handedOn = true;
                break;
            }
            if (other.addedHolds(key)) {
                other.replaced[key] = frame;
                handedOn = true;
                break;
            }
        }
        if (!handedOn) m_entries.insert(frame);
    }
    for (const TarnKey &key : t.added) {
        const bool overridden = t.replaced.count(key) > 0;
        bool found = false;
        for (Transaction &other : m_pending) {
            if (auto it = other.replaced.find(key); it != other.replaced.end()) {
                if (!overridden) other.replaced.erase(it);
                found = true;
                break;
            }
            if (other.addedHolds(key)) {
                found = true;
                break;
            }
        }
        if (!found && !overridden) m_entries.remove(key);
    }
}

int KeyIndex::clear() {
    const int n = m_entries.clear();
    for (Transaction &t : m_pending) {
        t.added.clear();
        t.replaced.clear();
    }
    m_deleted = 0;
    return n;
}

std::vector<FramePtr> KeyIndex::frames() const {
    std::vector<FramePtr> out;
    out.reserve(size_t(length()));
    m_entries.forEach([&](const FramePtr &f) { out.push_back(f); });
    return out;
}

}  // namespace brevlin::tarn
