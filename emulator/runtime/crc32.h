// CRC-32 as UEFI uses it for table headers (the IEEE 802.3 polynomial,
// reflected, initial value and final XOR 0xFFFFFFFF).
#pragma once

#include <cstddef>
#include <cstdint>

namespace emulator {

uint32_t Crc32(const void* data, size_t size);

}  // namespace emulator
