#pragma once
// Constants of the box file format, shared by writer, reader, opening and compaction.
// The format itself is written up in FORMAT.md beside this file.

#include <cstdint>

namespace brevlin::tarn::format {

inline constexpr const char *kBoxExtension = ".tarn";
inline constexpr const char *kCompactionExtension = ".tarnc";
inline constexpr const char *kLockExtension = ".lock";

// Frame: u32 length L | key | value bytes | u32 CRC-32 of the first L - 4 bytes.
inline constexpr int kLengthBytes = 4;
inline constexpr int kChecksumBytes = 4;
inline constexpr uint32_t kMinFrameLength = kLengthBytes + kChecksumBytes;

// Key encoding: a type byte, then u32 (int key) or u8 length + UTF-8 (text key).
inline constexpr uint8_t kIntKey = 0;
inline constexpr uint8_t kTextKey = 1;
inline constexpr int64_t kMaxIntKey = 0xFFFFFFFFLL;
inline constexpr int kMaxTextKeyBytes = 255;

// Value type ids (one byte before each typed value).
enum TypeId : uint8_t {
    kNull = 0,
    kInt = 1,
    kDouble = 2,
    kBool = 3,
    kText = 4,
    kBytes = 5,
    kIntList = 6,
    kDoubleList = 7,
    kBoolList = 8,
    kTextList = 9,
    kList = 10,
    kMap = 11,
    kObjectList = 12,
    kPlainDateTime = 16,
    kBigInteger = 17,
    kUtcDateTime = 18,
};
inline constexpr uint8_t kLastBuiltInId = kObjectList;  // higher ids go through the adapters

// Date-time payloads are float64 milliseconds within this range.
inline constexpr double kMaxMillis = 8640000000000000.0;

// Buffers.
inline constexpr int kWriterInitialBytes = 4096;
inline constexpr int kCompactionBufferBytes = 64000;

// Compaction rule: compact when deleted > 60 and deleted / live > 0.15.
inline constexpr int kCompactDeletedAbove = 60;
inline constexpr double kCompactRatioAbove = 0.15;

}  // namespace brevlin::tarn::format
