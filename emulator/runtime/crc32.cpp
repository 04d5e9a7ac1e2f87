/*
 * Computes the CRC-32 bit by bit, without a lookup table; empty input gives 0.
 */
#include "emulator/runtime/crc32.h"

namespace emulator {

uint32_t Crc32(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // The mask is all ones when the low bit is set and zero otherwise, which avoids a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace emulator
