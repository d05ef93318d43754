#include "app/library/catalog/CatalogOrder.h"

namespace brevlin {

namespace {
constexpr char kVersion = 1;
}

void OrderWriter::reserve(size_t keys, size_t keyBytes) { m_bytes.reserve(qsizetype(1 + keys * 2 + keyBytes)); }

void OrderWriter::add(std::string_view key) {
    if (m_bytes.isEmpty()) m_bytes.append(kVersion);
    size_t n = key.size();
    do {
        const uint8_t low = uint8_t(n & 0x7F);
        n >>= 7;
        m_bytes.append(char(n ? low | 0x80 : low));
    } while (n);
    m_bytes.append(key.data(), qsizetype(key.size()));
}

QByteArray OrderWriter::take() {
    if (m_bytes.isEmpty()) m_bytes.append(kVersion);
    return std::exchange(m_bytes, QByteArray());
}

std::vector<std::string_view> orderKeys(const QByteArray &bytes) {
    if (bytes.isEmpty() || bytes[0] != kVersion) return {};
    std::vector<std::string_view> keys;
    const char *at = bytes.constData() + 1, *end = bytes.constData() + bytes.size();
    while (at < end) {
        uint64_t n = 0;
        int shift = 0;
        uint8_t b = 0;
        do {
            if (at == end || shift > 28) return {};
            b = uint8_t(*at++);
            n |= uint64_t(b & 0x7F) << shift;
            shift += 7;
        } while (b & 0x80);
        if (n > uint64_t(end - at)) return {};
        keys.emplace_back(at, size_t(n));
        at += n;
    }
    return keys;
}

}  // namespace brevlin
