// A USB stick on port 2 of the XHCI at 00:14.0 whose medium is one FAT volume
// from block 0, without a partition table: the FAT type (set by the medium's
// size) and the media descriptor decide whether the driver takes it for a USB
// floppy or a USB hard disk.
#pragma once

#include <utility>
#include <vector>

#include "emulator/scenario/board_description.h"
#include "uefi/base_types.h"

namespace tests {

inline emulator::board::UsbDevice PartitionlessStick(UINT64 blocks, bool removable,
                                                     std::vector<emulator::board::DiskFile> files = {}) {
  emulator::board::Disk medium;
  medium.name = "stick";
  medium.removable = removable;
  medium.blocks = blocks;
  medium.table = emulator::board::PartitionTable::None;
  emulator::board::Partition volume;
  volume.blocks = blocks;
  volume.files = std::move(files);
  medium.partitions = {volume};
  return {.controller = "00:14.0", .port = 2, .kind = emulator::board::UsbDeviceKind::MassStorage,
          .vendor_id = 0x0781, .product_id = 0x5567, .disk = medium};
}

}  // namespace tests
