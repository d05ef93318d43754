#include "app/boxstore/engine/StoredEntry.h"

#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/FrameReader.h"

#include <cstring>
#include <new>

namespace brevlin::tarn {

TarnKey KeyView::toKey() const {
    return text ? TarnKey(QString::fromUtf8(utf8, size)) : TarnKey(int64_t(intKey));
}

KeyBytes::KeyBytes(const TarnKey &key) {
    if (key.isInt()) {
        m_storable = key.intKey() >= 0 && key.intKey() <= format::kMaxIntKey;
        m_view = KeyView{false, uint32_t(key.intKey()), nullptr, 0};
        return;
    }
    const QString &text = key.textKey();
    m_view.text = true;
    m_view.utf8 = m_utf8;
    if (text.size() > format::kMaxTextKeyBytes) {  // every UTF-16 unit takes at least one byte
        m_storable = false;
        return;
    }
    const ushort *units = text.utf16();
    qsizetype i = 0;
    while (i < text.size() && units[i] < 0x80) {
        m_utf8[i] = char(units[i]);
        ++i;
    }
    if (i == text.size()) {
        m_view.size = uint8_t(i);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > format::kMaxTextKeyBytes) {
        m_storable = false;
        return;
    }
    std::memcpy(m_utf8, utf8.constData(), size_t(utf8.size()));
    m_view.size = uint8_t(utf8.size());
}

namespace {
// Keys are short: a few word moves beat the string instruction a compiler picks for a copy of
// unknown length.
void copyKey(char *dst, const char *src, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(dst + i, src + i, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}
}  // namespace

StoredEntryPtr StoredEntry::make(const KeyView &key, const char *value, uint32_t valueBytes, bool deleted,
                                 uint32_t length, int levels) {
    const size_t size = sizeof(StoredEntry) + sizeof(StoredEntry *) * size_t(levels) + key.size + valueBytes;
    auto *frame = new (::operator new(size)) StoredEntry;
    frame->m_refs = 1;
    frame->m_length = length;
    frame->m_valueBytes = valueBytes;
    frame->m_intKey = key.intKey;
    frame->m_keyBytes = key.text ? key.size : 0;
    frame->m_levels = uint8_t(levels);
    frame->m_text = key.text;
    frame->m_deleted = deleted;
    char *bytes = const_cast<char *>(frame->bytes());
    copyKey(bytes, key.utf8, frame->m_keyBytes);
    if (valueBytes) std::memcpy(bytes + frame->m_keyBytes, value, valueBytes);
    return StoredEntryPtr::adopt(frame);
}

bool StoredEntry::holdsNull() const { return m_deleted || (m_valueBytes == 1 && uint8_t(valueData()[0]) == format::kNull); }

TarnValue StoredEntry::value(const TypeRegistry &types) const {
    if (m_deleted) return {};
    FrameReader reader(valueData(), m_valueBytes, types);
    return reader.readValue();
}

}  // namespace brevlin::tarn
