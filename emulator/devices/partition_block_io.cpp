/*
 * Serves block requests on a partition by checking them against the partition's own media record,
 * adding the partition's start and calling the disk's Block I/O with the disk's own This pointer.
 * The constructor fills the protocol table, and the static entry points find their object again
 * through the owner stored beside it. The disk is held by raw pointer, so its interface must
 * outlive this object.
 */
#include "emulator/devices/partition_block_io.h"

#include "emulator/devices/block_request.h"

namespace emulator {
namespace {

PartitionBlockIo* Window(EFI_BLOCK_IO_PROTOCOL* This) { return OwnerOf<PartitionBlockIo>(This); }

}  // namespace

PartitionBlockIo::PartitionBlockIo(EFI_BLOCK_IO_PROTOCOL* disk, const PartitionEntry& partition)
    : disk_(disk), partition_(partition) {
  // A copy taken once: the MediaId and block size stay those seen at construction, whatever the
  // disk shows later.
  media_ = *disk->Media;
  media_.LogicalPartition = true;
  // An index within the window, so 2048 blocks give 2047; the entry must have at least one block.
  media_.LastBlock = partition.blocks - 1;
  media_.LowestAlignedLba = 0;
  io_.owner = this;
  io_.protocol.Revision = disk->Revision;
  io_.protocol.Media = &media_;
  io_.protocol.Reset = Reset;
  io_.protocol.ReadBlocks = ReadBlocks;
  io_.protocol.WriteBlocks = WriteBlocks;
  io_.protocol.FlushBlocks = FlushBlocks;
}

// The disk's answers are returned as they come: a media change below may
// have removed this partition by the time the disk returns.
EFI_STATUS EFIAPI PartitionBlockIo::Reset(EFI_BLOCK_IO_PROTOCOL* This,
                                          BOOLEAN ExtendedVerification) noexcept {
  EFI_BLOCK_IO_PROTOCOL* disk = Window(This)->disk_;
  return disk->Reset(disk, ExtendedVerification);
}

EFI_STATUS EFIAPI PartitionBlockIo::ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                               UINTN BufferSize, VOID* Buffer) noexcept {
  PartitionBlockIo* partition = Window(This);
  EFI_STATUS status = CheckBlockRequest(partition->media_, MediaId, Lba, BufferSize, Buffer, false);
  if (EFI_ERROR(status)) return status;
  EFI_BLOCK_IO_PROTOCOL* disk = partition->disk_;
  // Lba counts from the partition's first block: with start 2048, block 10 here is block 2058 of
  // the disk.
  return disk->ReadBlocks(disk, MediaId, partition->partition_.start + Lba, BufferSize, Buffer);
}

EFI_STATUS EFIAPI PartitionBlockIo::WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                                UINTN BufferSize, VOID* Buffer) noexcept {
  PartitionBlockIo* partition = Window(This);
  EFI_STATUS status = CheckBlockRequest(partition->media_, MediaId, Lba, BufferSize, Buffer, true);
  if (EFI_ERROR(status)) return status;
  EFI_BLOCK_IO_PROTOCOL* disk = partition->disk_;
  return disk->WriteBlocks(disk, MediaId, partition->partition_.start + Lba, BufferSize, Buffer);
}

// A flush carries no range to check or shift, so it goes to the disk as a whole.
EFI_STATUS EFIAPI PartitionBlockIo::FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) noexcept {
  EFI_BLOCK_IO_PROTOCOL* disk = Window(This)->disk_;
  return disk->FlushBlocks(disk);
}

}  // namespace emulator
