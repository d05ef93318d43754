#pragma once
// The order of a cached list: the keys of its items as the source delivered them. An item box
// holds its entries in key order, which is no order a user saw (stream ids are hashes, slugs sort
// alphabetically), so each list write also stores the order of its keys, and a read of the list
// puts the decoded items back in it.
//
// The orders of one account live in one box of their own, "CatalogOrder_<accountKey>", one entry
// per list kind (the signature kinds: "movie", "series", "live", "cat_<type>"), so that a write
// that changes only the order rewrites one entry and the item boxes stay as older versions wrote
// and read them. An entry's value is a byte array:
//
//     order := version:u8 (= 1)  key*
//     key   := length:varint  utf8[length]        (varint: 7 bits a byte, low first, high bit = more)
//
// e.g. the keys "30", "4": 01 02 33 30 01 34. A list without a stored order (a box written before
// orders were kept, or an entry of another version) reads in key order as it always did; items
// the order does not name (written since, by the detail cache) follow the named ones in key order.

#include "app/library/catalog/KeyPositions.h"

#include <QByteArray>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brevlin {

class OrderWriter {
public:
    // Room for `keys` keys of `keyBytes` bytes together, so that the writer grows once.
    void reserve(size_t keys, size_t keyBytes);
    void add(std::string_view key);
    QByteArray take();

private:
    QByteArray m_bytes;
};

// The keys of an encoded order, as views of `bytes`; empty for none, another version or a
// damaged entry (the list then reads in key order).
std::vector<std::string_view> orderKeys(const QByteArray &bytes);

// Where each of n keys (in key order, `keyAt(i)` its UTF-8) goes in the stored order: slot[i] is
// its position in the list read. Empty when there is no order, which leaves the key order.
template <typename KeyAt>
std::vector<uint32_t> orderSlots(size_t n, KeyAt keyAt, const std::vector<std::string_view> &order) {
    if (order.empty() || n == 0) return {};
    constexpr uint32_t kUnplaced = UINT32_MAX;
    detail::KeyPositions positions(n);
    for (size_t i = 0; i < n; ++i) positions.insert(keyAt(qsizetype(i)), qsizetype(i), keyAt);
    std::vector<uint32_t> places(n, kUnplaced);
    uint32_t next = 0;
    for (std::string_view key : order) {
        const qsizetype i = positions.find(key, keyAt);
        if (i >= 0 && places[size_t(i)] == kUnplaced) places[size_t(i)] = next++;
    }
    for (uint32_t &slot : places)
        if (slot == kUnplaced) slot = next++;
    return places;
}

}  // namespace brevlin
