#include "app/library/catalog/CatalogOrder.h"

#include <algorithm>

namespace brevlin {

namespace {

constexpr char kVersion = 1;

tarn::KeyView textKey(std::string_view k) { return tarn::KeyView{true, 0, k.data(), uint8_t(k.size())}; }

// The first 8 bytes of a key as one number that orders as tarn::compareKeys does wherever two
// keys differ in them: UTF-8 bytes order as code points but for the lead bytes of U+E000 to
// U+FFFF (EE, EF), which come after those past U+FFFF (F0 to F4) as UTF-16 orders them. Equal
// numbers say nothing (a shorter key is padded with zeros) and are decided by compareKeys.
uint64_t prefixOf(std::string_view k) {
    uint64_t p = 0;
    for (size_t i = 0; i < 8; ++i) {
        uint8_t b = i < k.size() ? uint8_t(k[i]) : 0;
        if (b >= 0xF0 && b <= 0xF4) b -= 2;
        else if (b == 0xEE || b == 0xEF) b += 5;
        p = p << 8 | b;
    }
    return p;
}

}  // namespace

uint64_t orderDigest(const std::vector<std::string_view> &keys) {
    uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](uint8_t b) { h = (h ^ b) * 0x100000001b3ULL; };
    for (const std::string_view k : keys) {
        for (int shift = 0; shift < 32; shift += 8) mix(uint8_t(k.size() >> shift));
        for (const char c : k) mix(uint8_t(c));
    }
    return h;
}

QByteArray encodeOrder(const std::vector<std::string_view> &keys) {
    std::vector<uint32_t> stored;  // source positions of the keys a box can hold
    stored.reserve(keys.size());
    size_t keyBytes = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].size() <= 255) {
            stored.push_back(uint32_t(i));
            keyBytes += 1 + keys[i].size();
        }
    // Their places among themselves, the positions stored, in the keys' order.
    std::vector<std::pair<uint64_t, uint32_t>> sorted(stored.size());
    for (uint32_t s = 0; s < uint32_t(stored.size()); ++s) sorted[s] = {prefixOf(keys[stored[s]]), s};
    std::sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first < b.first;
        return tarn::compareKeys(textKey(keys[stored[a.second]]), textKey(keys[stored[b.second]])) < 0;
    });

    char count[5];
    size_t countBytes = 0;
    for (size_t n = stored.size();;) {
        const char low = char(n & 0x7F);
        n >>= 7;
        count[countBytes++] = n ? char(low | 0x80) : low;
        if (!n) break;
    }
    QByteArray out(qsizetype(1 + 8 + countBytes + keyBytes + 4 * stored.size()), Qt::Uninitialized);
    char *at = out.data();
    *at++ = kVersion;
    const uint64_t digest = orderDigest(keys);
    for (int shift = 0; shift < 64; shift += 8) *at++ = char(uint8_t(digest >> shift));
    at = std::copy(count, count + countBytes, at);
    for (const auto &[prefix, s] : sorted) {
        const std::string_view k = keys[stored[s]];
        *at++ = char(uint8_t(k.size()));
        at = std::copy(k.begin(), k.end(), at);
    }
    for (const auto &[prefix, s] : sorted) {
        const char bytes[4] = {char(s & 0xFF), char((s >> 8) & 0xFF), char((s >> 16) & 0xFF), char(s >> 24)};
        at = std::copy(bytes, bytes + 4, at);
    }
    return out;
}

StoredOrder::StoredOrder(QByteArray bytes) : m_bytes(std::move(bytes)) {
    const char *at = m_bytes.constData(), *end = at + m_bytes.size();
    if (end - at < 9 || *at++ != kVersion) return;
    uint64_t digest = 0;
    for (int shift = 0; shift < 64; shift += 8) digest |= uint64_t(uint8_t(*at++)) << shift;
    uint64_t count = 0;
    for (int shift = 0;; shift += 7) {
        if (at == end || shift > 28) return;
        const auto b = uint8_t(*at++);
        count |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    const char *keys = at;
    for (uint64_t i = 0; i < count; ++i) {
        if (at == end || uint8_t(*at) > end - at - 1) return;
        at += 1 + uint8_t(*at);
    }
    if (uint64_t(end - at) != count * 4) return;
    m_keys = keys;
    m_positions = at;
    m_digest = digest;
    m_count = uint32_t(count);
}

}  // namespace brevlin
