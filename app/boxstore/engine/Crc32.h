#pragma once
// CRC-32 of IEEE 802.3 / zlib (reflected polynomial 0xEDB88320). `start` continues an earlier
// checksum as zlib's crc32(previous, data) does; 0 gives the plain CRC-32 of the bytes.

#include <cstddef>
#include <cstdint>

namespace brevlin::tarn {

uint32_t crc32(const void *data, size_t length, uint32_t start = 0);

}  // namespace brevlin::tarn
