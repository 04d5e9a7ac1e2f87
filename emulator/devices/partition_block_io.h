// Block I/O of one partition: a window onto its disk's Block I/O. Its media
// is the disk's with LogicalPartition set and LastBlock the partition's;
// reads and writes are checked against the window and passed to the disk
// with the caller's MediaId, so a disk whose medium changed answers for it.
#pragma once

#include "emulator/devices/driver_support.h"
#include "emulator/devices/partition_scan.h"
#include "uefi/protocols/block_io.h"

namespace emulator {

class PartitionBlockIo {
 public:
  PartitionBlockIo(EFI_BLOCK_IO_PROTOCOL* disk, const PartitionEntry& partition);
  PartitionBlockIo(const PartitionBlockIo&) = delete;
  PartitionBlockIo& operator=(const PartitionBlockIo&) = delete;

  EFI_BLOCK_IO_PROTOCOL* Protocol() { return &io_.protocol; }
  const PartitionEntry& Partition() const { return partition_; }

 private:
  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN ExtendedVerification) noexcept;
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                      UINTN BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                       UINTN BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) noexcept;

  EFI_BLOCK_IO_PROTOCOL* disk_;
  PartitionEntry partition_;
  EFI_BLOCK_IO_MEDIA media_{};
  ProtocolRecord<EFI_BLOCK_IO_PROTOCOL, PartitionBlockIo> io_;
};

}  // namespace emulator
