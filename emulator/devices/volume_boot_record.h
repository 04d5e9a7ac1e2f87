// The first sector of an emulated volume: a FAT16-style boot sector with a
// BIOS parameter block, so that code that looks at a volume's bytes (the
// 0x29 extended boot signature at byte 38, the media descriptor at byte 21,
// the 55 AA at 510) sees a FAT volume. Its volume serial number (byte 39)
// names the file tree in the board's VolumeDirectory; the OEM name
// "EMULATED" marks the sector as one of ours.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "emulator/devices/disk_image.h"

namespace emulator {

constexpr UINT8 kMediaDescriptorFixed = 0xF8;
constexpr UINT8 kMediaDescriptorRemovable = 0xF0;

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
