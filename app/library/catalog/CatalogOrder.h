#pragma once
// The order of a cached list: where each of its keys stood in the list as the source delivered
// it. An item box holds its entries in key order, which is no order a user saw (stream ids are
// hashes, slugs sort alphabetically), so each list write also stores the order of its keys, and a
// read of the list puts the decoded items back in it.
//
// The orders of one account live in one box of their own, "CatalogOrder_<accountKey>", one entry
// per list kind (the signature kinds: "movie", "series", "live", "cat_<type>"), so that a write
// that changes only the order rewrites one entry and the item boxes stay as older versions wrote
// and read them. An entry's value is a byte array:
//
//     order    := version:u8 (= 1)  digest:u64  count:varint  key{count}  position{count}
//     digest   := orderDigest of the source's keys, all of them, in the source's order
//     key      := length:u8  utf8[length]       the keys in the box's key order (tarn::compareKeys)
//     position := u32                           the key's place among them in the source's list
//     varint   := 7 bits a byte, low first, the high bit set on every byte but the last
//
// e.g. the source's keys "4", "30": 01 | 79 48 F1 59 7B 96 BA E6 | 02 | 02 33 30 | 01 34 |
// 01 00 00 00 | 00 00 00 00 (integers little-endian). Keys in key order let a read match them to
// the box's entries in one walk beside them, without a table: the entries come in that order
// too. The digest lets a write of an unchanged list see that its order is the stored one without
// sorting its keys. A key longer than a box key (255 bytes) is left out of the keys.
//
// A list without a stored order (a box written before orders were kept, an entry of another
// version or a damaged one) reads in key order as it always did; entries the order does not name
// (written since, by the detail cache) follow the named ones in key order.

#include "app/boxstore/engine/StoredEntry.h"

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace brevlin {

// The order entry of `keys`, given in the source's order, distinct.
QByteArray encodeOrder(const std::vector<std::string_view> &keys);
// 64-bit FNV-1a over each key's byte count (4 bytes, little-endian) and bytes, in the given order.
uint64_t orderDigest(const std::vector<std::string_view> &keys);

// A stored order entry, checked whole when it is made; an invalid one (none, another version,
// damaged) orders nothing.
class StoredOrder {
public:
    StoredOrder() = default;
    explicit StoredOrder(QByteArray bytes);
    bool valid() const { return m_keys != nullptr; }
    uint64_t digest() const { return m_digest; }

    // Where each of n keys (a box's, in its key order, `keyAt(i)` the UTF-8 of key i) goes in
    // the list read: places[i] is its position. Empty when the order is not valid, which leaves
    // the key order.
    template <typename KeyAt>
    std::vector<uint32_t> places(size_t n, KeyAt keyAt) const;

private:
    QByteArray m_bytes;
    const char *m_keys = nullptr;       // the first key
    const char *m_positions = nullptr;  // the first position
    uint64_t m_digest = 0;
    uint32_t m_count = 0;
};

template <typename KeyAt>
std::vector<uint32_t> StoredOrder::places(size_t n, KeyAt keyAt) const {
    if (!valid() || n == 0) return {};
    constexpr uint32_t kNone = UINT32_MAX;
    // The entry of each stored position, by one walk of the box's keys beside the stored ones.
    std::vector<uint32_t> entryAt(m_count, kNone);
    std::vector<uint32_t> out(n, kNone);
    const char *key = m_keys;
    uint32_t j = 0;
    auto view = [](const char *at) { return tarn::KeyView{true, 0, at + 1, uint8_t(*at)}; };
    for (size_t i = 0; i < n && j < m_count; ++i) {
        const std::string_view k = keyAt(i);
        if (k.size() > 255) continue;
        const tarn::KeyView entry{true, 0, k.data(), uint8_t(k.size())};
        int c = -1;
        while (j < m_count && (c = tarn::compareKeys(view(key), entry)) < 0) {
            key += 1 + uint8_t(*key);
            ++j;
        }
        if (c != 0) continue;
        uint32_t position;
        std::memcpy(&position, m_positions + size_t(j) * 4, 4);
        if (position < m_count && entryAt[position] == kNone) entryAt[position] = uint32_t(i);
        key += 1 + uint8_t(*key);
        ++j;
    }
    uint32_t next = 0;
    for (uint32_t e : entryAt)
        if (e != kNone) out[e] = next++;
    for (uint32_t &place : out)
        if (place == kNone) place = next++;
    return out;
}

}  // namespace brevlin
