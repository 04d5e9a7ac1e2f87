// The first sector of an emulated volume: a FAT boot sector with a BIOS
// parameter block, so that code that looks at a volume's bytes sees a FAT
// volume. The FAT type follows the volume's size as format tools choose it:
// FAT12 below 16 MiB (floppies), FAT16 below 512 MiB, FAT32 from there on.
// FAT12/16 keep the extended boot signature 0x29 at byte 38 and the serial
// number at 39, FAT32 at bytes 66 and 67; the media descriptor is byte 21
// and 55 AA ends the sector. The volume serial number names the file tree in
// the board's VolumeDirectory; the OEM name "EMULATED" marks the sector as
// one of ours.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "emulator/devices/disk_image.h"

namespace emulator {

constexpr UINT8 kMediaDescriptorFixed = 0xF8;
constexpr UINT8 kMediaDescriptorRemovable = 0xF0;

enum class FatType { Fat12, Fat16, Fat32 };
// The type a format tool gives a volume of `bytes`.
FatType FatTypeForSize(UINT64 bytes);

struct VolumeBootRecordFields {
  UINT32 serial = 0;
  UINT64 first_block = 0;  // on the disk (the "hidden sectors" of the BPB)
  UINT64 blocks = 0;
  std::string_view label = "NO NAME";
  UINT8 media_descriptor = kMediaDescriptorFixed;
};

// Writes the boot sector into the volume's first block; false when the volume is not on the disk.
bool WriteVolumeBootRecord(DiskImage& disk, const VolumeBootRecordFields& fields);

// The serial number when `block` is the boot sector of an emulated volume.
std::optional<UINT32> EmulatedVolumeSerial(std::span<const UINT8> block);

}  // namespace emulator
