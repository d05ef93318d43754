/*
 * Converts date-times and big integers between TarnValue and their stored form, and keeps the
 * table that matches values and type ids to these codecs. On writing, the adapter is looked up by
 * the value's kind; on reading, by type id. An adapter's write and read must use the same fields
 * in the same order. Values that break a codec's bounds end in a TarnError.
 */
#include "app/boxstore/engine/TypeRegistry.h"

#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/FrameReader.h"
#include "app/boxstore/engine/FrameWriter.h"
#include "app/boxstore/engine/TarnError.h"

#include <cmath>

namespace brevlin::tarn {

using namespace format;

namespace {

// Milliseconds since the epoch, rounded toward negative infinity.
double toMillis(const DateTime &dt) {
    // Integer division rounds toward zero, so a negative remainder needs one more step down: -1500
    // us gives -1 with remainder -500, hence -2 ms.
    const int64_t us = dt.microsSinceEpoch();
    int64_t ms = us / 1000;
    if (us % 1000 < 0) --ms;
    return double(ms);
}

DateTime fromMillis(double ms, bool isUtc) {
    // The negated test also catches NaN, for which both comparisons are false. It must precede the
    // cast below: 8.64e15 ms times 1000 is 8.64e18, which still fits in int64.
    if (!(ms >= -kMaxMillis && ms <= kMaxMillis))
        throw TarnError(TarnErrorKind::corrupt,
                        QStringLiteral("RangeError (millisecondsSinceEpoch): Invalid value: Not in inclusive range "
                                       "-8640000000000000..8640000000000000: %1")
                            .arg(ms, 0, 'f', 0));
    return DateTime::fromMicros(int64_t(std::trunc(ms)) * 1000, isUtc);
}

class UtcDateTimeAdapter final : public TypeAdapter {
public:
    TarnValueKind kind() const override { return TarnValueKind::dateTime; }
    // Serving plain date-times matters only when no adapter of that exact kind is registered; such
    // a value is then written here and reads back as a dateTime.
    bool serves(TarnValueKind k) const override { return k == TarnValueKind::dateTime || k == TarnValueKind::plainDateTime; }
    void write(FrameWriter &w, const TarnValue &v) const override {
        w.writeDouble(toMillis(v.dateTime()));
        w.writeByte(v.dateTime().isUtc() ? 1 : 0);
    }
    TarnValue read(FrameReader &r) const override {
        const double ms = r.readDouble();
        const bool utc = r.readByte() != 0;
        return TarnValue(fromMillis(ms, utc));
    }
};

class PlainDateTimeAdapter final : public TypeAdapter {
public:
    TarnValueKind kind() const override { return TarnValueKind::plainDateTime; }
    void write(FrameWriter &w, const TarnValue &v) const override { w.writeDouble(toMillis(v.plainDateTime().value)); }
    TarnValue read(FrameReader &r) const override { return TarnValue(PlainDateTime{fromMillis(r.readDouble(), false)}); }
};

class BigIntegerAdapter final : public TypeAdapter {
public:
    TarnValueKind kind() const override { return TarnValueKind::bigInteger; }
    void write(FrameWriter &w, const TarnValue &v) const override {
        const QString &text = v.bigInteger().decimal();
        // The length goes into one byte, so 256 would wrap to 0. Checking first means nothing has
        // been written when this throws.
        if (text.size() > 255)
            throw TarnError(TarnErrorKind::argument, QStringLiteral("Cannot write a big integer of more than 255 characters."));
        w.writeByte(uint8_t(text.size()));
        for (QChar c : text) w.writeByte(uint8_t(c.unicode()));
    }
    TarnValue read(FrameReader &r) const override {
        const uint8_t n = r.readByte();
        const QByteArray raw = r.readBytes(n);
        // Latin-1 maps every byte to a character, so stray bytes reach parse and are refused
        // there, as is a length of 0.
        auto parsed = BigInteger::parse(QString::fromLatin1(raw));
        if (!parsed) throw TarnError(TarnErrorKind::corrupt, QStringLiteral("Could not parse BigInt"));
        return TarnValue(std::move(*parsed));
    }
};

}  // namespace

TypeRegistry::TypeRegistry(bool builtIns) {
    if (!builtIns) return;
    registerAdapter(kUtcDateTime, std::make_shared<UtcDateTimeAdapter>());
    registerAdapter(kPlainDateTime, std::make_shared<PlainDateTimeAdapter>());
    registerAdapter(kBigInteger, std::make_shared<BigIntegerAdapter>());
}

void TypeRegistry::registerAdapter(uint8_t typeId, std::shared_ptr<const TypeAdapter> adapter) {
    // Replacing in place keeps the entry's position, which decides who wins the second search in
    // findAdapterForValue.
    for (auto &e : m_adapters)
        if (e.typeId == typeId) {
            e.adapter = std::move(adapter);
            return;
        }
    m_adapters.push_back({typeId, std::move(adapter)});
}

// The exact pass must come first: 18 is registered before 16 and also serves plain date-times, so
// a single pass would store them under 18. The returned pointer refers into m_adapters, and a
// later registration may invalidate it.
const AdapterEntry *TypeRegistry::findAdapterForValue(const TarnValue &value) const {
    for (const auto &e : m_adapters)
        if (e.adapter->kind() == value.kind()) return &e;
    for (const auto &e : m_adapters)
        if (e.adapter->serves(value.kind())) return &e;
    return nullptr;
}

const AdapterEntry *TypeRegistry::findAdapterForId(uint8_t typeId) const {
    for (const auto &e : m_adapters)
        if (e.typeId == typeId) return &e;
    return nullptr;
}

}  // namespace brevlin::tarn
