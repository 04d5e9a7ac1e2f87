#include "emulator/devices/volume_boot_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace emulator {
namespace {

constexpr char kOemName[] = "EMULATED";
constexpr UINTN kSectorBytes = 512;
constexpr UINT8 kExtendedBootSignature = 0x29;
constexpr UINT64 kFat16FromBytes = 16ULL << 20;
constexpr UINT64 kFat32FromBytes = 512ULL << 20;

void Put16(std::vector<UINT8>& s, UINTN at, UINT16 v) {
  s[at] = static_cast<UINT8>(v);
  s[at + 1] = static_cast<UINT8>(v >> 8);
}
void Put32(std::vector<UINT8>& s, UINTN at, UINT32 v) {
  Put16(s, at, static_cast<UINT16>(v));
  Put16(s, at + 2, static_cast<UINT16>(v >> 16));
}

}  // namespace

FatType FatTypeForSize(UINT64 bytes) {
  if (bytes < kFat16FromBytes) return FatType::Fat12;
  return bytes < kFat32FromBytes ? FatType::Fat16 : FatType::Fat32;
}

bool WriteVolumeBootRecord(DiskImage& disk, const VolumeBootRecordFields& fields) {
  if (disk.BlockSize() < kSectorBytes || fields.blocks == 0 || fields.first_block >= disk.BlockCount() ||
      fields.blocks > disk.BlockCount() - fields.first_block)
    return false;
  std::vector<UINT8> s(kSectorBytes, 0);
  const FatType type = FatTypeForSize(fields.blocks * disk.BlockSize());
  s[0] = 0xEB;  // jmp short over the BPB, nop
  s[1] = type == FatType::Fat32 ? 0x58 : 0x3C;
  s[2] = 0x90;
  std::memcpy(&s[3], kOemName, 8);
  UINT16 bytes_per_sector = static_cast<UINT16>(std::min<UINT32>(disk.BlockSize(), 4096));
  UINT64 sectors = fields.blocks * (disk.BlockSize() / bytes_per_sector);
  const UINT8 drive_number = fields.media_descriptor == kMediaDescriptorFixed ? 0x80 : 0x00;  // for the BIOS
  Put16(s, 11, bytes_per_sector);
  s[16] = 2;  // FAT copies
  s[21] = fields.media_descriptor;
  Put16(s, 24, 63);   // sectors per track
  Put16(s, 26, 255);  // heads
  Put32(s, 28, static_cast<UINT32>(std::min<UINT64>(fields.first_block, 0xFFFFFFFF)));
  UINTN extended;  // where the extended boot record (drive number, signature, serial, label) starts
  const char* type_name;
  if (type == FatType::Fat32) {
    // 4 KiB clusters up to 8 GiB, then twice as large for each doubling up to 32 GiB.
    const UINT64 gib = sectors * bytes_per_sector >> 30;
    const UINT8 per_cluster = gib <= 8 ? 8 : gib <= 16 ? 16 : gib <= 32 ? 32 : 64;
    s[13] = per_cluster;
    Put16(s, 14, 32);  // reserved sectors
    Put32(s, 32, static_cast<UINT32>(std::min<UINT64>(sectors, 0xFFFFFFFF)));
    Put32(s, 36, static_cast<UINT32>((sectors / per_cluster * 4 + bytes_per_sector - 1) / bytes_per_sector));
    Put32(s, 44, 2);  // root directory cluster
    Put16(s, 48, 1);  // FSInfo sector
    Put16(s, 50, 6);  // backup boot sector
    extended = 64;
    type_name = "FAT32   ";
  } else {
    s[13] = 8;          // sectors per cluster
    Put16(s, 14, 1);    // reserved sectors
    Put16(s, 17, 512);  // root directory entries
    Put16(s, 19, sectors <= 0xFFFF ? static_cast<UINT16>(sectors) : 0);
    const UINT64 fat_bytes = type == FatType::Fat12 ? (sectors / 8 * 3 + 1) / 2 : sectors / 8 * 2;
    Put16(s, 22,
          static_cast<UINT16>(std::min<UINT64>((fat_bytes + bytes_per_sector - 1) / bytes_per_sector, 0xFFFF)));
    Put32(s, 32, sectors > 0xFFFF ? static_cast<UINT32>(std::min<UINT64>(sectors, 0xFFFFFFFF)) : 0);
    extended = 36;
    type_name = type == FatType::Fat12 ? "FAT12   " : "FAT16   ";
  }
  s[extended] = drive_number;
  s[extended + 2] = kExtendedBootSignature;  // serial, label and type follow
  Put32(s, extended + 3, fields.serial);
  for (UINTN i = 0; i < 11; ++i)
    s[extended + 7 + i] = i < fields.label.size() ? static_cast<UINT8>(fields.label[i]) : ' ';
  std::memcpy(&s[extended + 18], type_name, 8);
  s[510] = 0x55;
  s[511] = 0xAA;
  return disk.WriteBytes(fields.first_block * disk.BlockSize(), s);
}

std::optional<UINT32> EmulatedVolumeSerial(std::span<const UINT8> block) {
  if (block.size() < kSectorBytes) return std::nullopt;
  if (block[0] != 0xEB || std::memcmp(&block[3], kOemName, 8) != 0 || block[510] != 0x55 || block[511] != 0xAA)
    return std::nullopt;
  // The extended boot record of FAT12/16 at 36, else that of FAT32 at 64.
  for (UINTN extended : {UINTN{36}, UINTN{64}}) {
    if (block[extended + 2] != kExtendedBootSignature || std::memcmp(&block[extended + 18], "FAT", 3) != 0)
      continue;
    const UINT8* serial = &block[extended + 3];
    return serial[0] | (serial[1] << 8) | (serial[2] << 16) | (UINT32{serial[3]} << 24);
  }
  return std::nullopt;
}

}  // namespace emulator
