/*
 * Computes the reflected CRC-32 one byte at a time through a lookup table built at compile time,
 * and stamps it into UEFI table headers.
 */
#include "emulator/core/crc32.h"

#include <array>

namespace emulator {
namespace {

constexpr std::array<UINT32, 256> MakeTable() {
  std::array<UINT32, 256> table{};
  for (UINT32 i = 0; i < 256; ++i) {
    UINT32 c = i;
    // Eight steps per entry: for i = 128 seven shifts leave 1, and the eighth gives 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  return table;
}

constexpr std::array<UINT32, 256> kTable = MakeTable();

}  // namespace

UINT32 ComputeCrc32(const void* data, UINTN size) {
  const auto* bytes = static_cast<const UINT8*>(data);
  UINT32 crc = 0xFFFFFFFFu;
  for (UINTN i = 0; i < size; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void UpdateTableHeaderCrc(EFI_TABLE_HEADER* header) {
  header->CRC32 = 0;
  header->CRC32 = ComputeCrc32(header, header->HeaderSize);
}

}  // namespace emulator
