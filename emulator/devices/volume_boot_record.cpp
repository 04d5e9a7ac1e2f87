#include "emulator/devices/volume_boot_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace emulator {
namespace {

constexpr char kOemName[] = "EMULATED";
constexpr UINTN kSectorBytes = 512;

void Put16(std::vector<UINT8>& s, UINTN at, UINT16 v) {
  s[at] = static_cast<UINT8>(v);
  s[at + 1] = static_cast<UINT8>(v >> 8);
}
void Put32(std::vector<UINT8>& s, UINTN at, UINT32 v) {
  Put16(s, at, static_cast<UINT16>(v));
  Put16(s, at + 2, static_cast<UINT16>(v >> 16));
}

}  // namespace

bool WriteVolumeBootRecord(DiskImage& disk, const VolumeBootRecordFields& fields) {
  if (disk.BlockSize() < kSectorBytes || fields.blocks == 0 || fields.first_block >= disk.BlockCount() ||
      fields.blocks > disk.BlockCount() - fields.first_block)
    return false;
  std::vector<UINT8> s(kSectorBytes, 0);
  s[0] = 0xEB;  // jmp short over the BPB, nop
  s[1] = 0x3C;
  s[2] = 0x90;
  std::memcpy(&s[3], kOemName, 8);
  UINT16 bytes_per_sector = static_cast<UINT16>(std::min<UINT32>(disk.BlockSize(), 4096));
  UINT64 sectors = fields.blocks * (disk.BlockSize() / bytes_per_sector);
  Put16(s, 11, bytes_per_sector);
  s[13] = 8;          // sectors per cluster
  Put16(s, 14, 1);    // reserved sectors
  s[16] = 2;          // FAT copies
  Put16(s, 17, 512);  // root directory entries
  Put16(s, 19, sectors <= 0xFFFF ? static_cast<UINT16>(sectors) : 0);
  s[21] = fields.media_descriptor;
  Put16(s, 22,
        static_cast<UINT16>(
            std::min<UINT64>((sectors / 8 * 2 + bytes_per_sector - 1) / bytes_per_sector, 0xFFFF)));
  Put16(s, 24, 63);   // sectors per track
  Put16(s, 26, 255);  // heads
  Put32(s, 28, static_cast<UINT32>(std::min<UINT64>(fields.first_block, 0xFFFFFFFF)));
  Put32(s, 32, sectors > 0xFFFF ? static_cast<UINT32>(std::min<UINT64>(sectors, 0xFFFFFFFF)) : 0);
  s[36] = fields.media_descriptor == kMediaDescriptorFixed ? 0x80 : 0x00;  // BIOS drive number
  s[38] = 0x29;  // extended boot signature: serial, label and type follow
  Put32(s, 39, fields.serial);
  for (UINTN i = 0; i < 11; ++i)
    s[43 + i] = i < fields.label.size() ? static_cast<UINT8>(fields.label[i]) : ' ';
  std::memcpy(&s[54], "FAT16   ", 8);
  s[510] = 0x55;
  s[511] = 0xAA;
  return disk.WriteBytes(fields.first_block * disk.BlockSize(), s);
}

std::optional<UINT32> EmulatedVolumeSerial(std::span<const UINT8> block) {
  if (block.size() < kSectorBytes) return std::nullopt;
  if (block[0] != 0xEB || std::memcmp(&block[3], kOemName, 8) != 0 || block[38] != 0x29 ||
      std::memcmp(&block[54], "FAT", 3) != 0 || block[510] != 0x55 || block[511] != 0xAA)
    return std::nullopt;
  return block[39] | (block[40] << 8) | (block[41] << 16) | (UINT32{block[42]} << 24);
}

}  // namespace emulator
