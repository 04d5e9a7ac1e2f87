// The partition driver: binds to a Block I/O handle of a whole disk (not to
// a partition) whose tables name at least one partition, and creates a child
// per partition with the disk's device path plus the partition's HD or
// CDROM node, Block I/O over the partition, and on an EFI system partition
// the system-partition type GUID as a protocol (as firmware marks it).
//
// A disk with no table (a "superfloppy" stick, an empty drive) is not
// supported, so the file-system driver can take the whole disk. A table that
// does not verify gives no partitions, and so is not supported either.
#pragma once

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/child_objects.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/partition_block_io.h"

namespace emulator {

class PartitionDriver : public EmulatedDriver {
 public:
  PartitionDriver() : EmulatedDriver("PartitionDriver") {}
  ~PartitionDriver() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  // The disk's Block I/O when `controller` is a whole disk with media.
  EFI_BLOCK_IO_PROTOCOL* DiskOf(EFI_HANDLE controller);

  ChildObjects<PartitionBlockIo> partitions_;
};

}  // namespace emulator
