#pragma once
// Small helpers shared by the engine's tests: hex bytes, and one frame encoded or decoded.

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/FrameReader.h"
#include "app/boxstore/engine/FrameWriter.h"
#include "app/boxstore/engine/TypeRegistry.h"

#include <QByteArray>
#include <QString>

namespace brevlin::tarn::test {

// "0F 00 | 01" -> bytes; blanks and bars are ignored.
inline QByteArray hex(const char *text) {
    QByteArray digits;
    for (const char *p = text; *p; ++p)
        if (std::isxdigit(uchar(*p))) digits += *p;
    return QByteArray::fromHex(digits);
}

inline const TypeRegistry &builtInTypes() {
    static const TypeRegistry types;
    return types;
}

inline QByteArray encodeFrame(const Frame &frame, const BoxCipher *cipher = nullptr) {
    FrameWriter writer(builtInTypes());
    writer.writeFrame(frame, cipher);
    return writer.toBytes();
}

inline QByteArray encodeValue(const TarnValue &value) {
    FrameWriter writer(builtInTypes());
    writer.writeValue(value);
    return writer.toBytes();
}

inline TarnValue decodeValue(const QByteArray &bytes) {
    FrameReader reader(bytes.constData(), bytes.size(), builtInTypes());
    return reader.readValue();
}

}  // namespace brevlin::tarn::test
