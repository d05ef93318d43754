#pragma once
// The positions of distinct keys (UTF-8 views), for the list diff and the cached order.

#include <QtGlobal>
#include <functional>
#include <string_view>
#include <vector>

namespace brevlin::detail {

// The positions of distinct keys, by open addressing over an array the caller keeps; the table
// holds indices only, so building it copies no key.
class KeyPositions {
public:
    explicit KeyPositions(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        m_slots.assign(capacity, -1);
    }
    // The index stored under the key, or -1; `keyAt` gives the key of a stored index.
    template <typename KeyAt>
    qsizetype find(std::string_view key, KeyAt keyAt) const {
        for (size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
            const qsizetype i = m_slots[s];
            if (i < 0 || keyAt(i) == key) return i;
        }
    }
    // Stores `index` under the key unless the key is there; gives the index the key holds.
    template <typename KeyAt>
    qsizetype insert(std::string_view key, qsizetype index, KeyAt keyAt) {
        for (size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
            const qsizetype i = m_slots[s];
            if (i < 0) {
                m_slots[s] = index;
                return index;
            }
            if (keyAt(i) == key) return i;
        }
    }

    // Stores `index` in place of what the key holds. REQUIRES: the key is there.
    template <typename KeyAt>
    void replace(std::string_view key, qsizetype index, KeyAt keyAt) {
        for (size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
            if (keyAt(m_slots[s]) == key) {
                m_slots[s] = index;
                return;
            }
        }
    }

private:
    size_t slotOf(std::string_view key) const { return std::hash<std::string_view>{}(key) & (m_slots.size() - 1); }
    std::vector<qsizetype> m_slots;
};

}  // namespace brevlin::detail
