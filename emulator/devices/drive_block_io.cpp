/*
 * Serves block I/O from a Drive through static protocol functions that recover their object from
 * This. Reads, writes and flushes start with DetectMediaChange and stop there on an error, so the
 * request that meets a change moves no data. Past that point media_ describes the medium in the
 * drive, and requests are checked against it.
 */
#include "emulator/devices/drive_block_io.h"

#include "emulator/devices/block_request.h"

namespace emulator {
namespace {

DriveBlockIo* Device(EFI_BLOCK_IO_PROTOCOL* This) { return OwnerOf<DriveBlockIo>(This); }

}  // namespace

DriveBlockIo::DriveBlockIo(std::shared_ptr<Drive> drive, UINT32 empty_block_size)
    : drive_(std::move(drive)), empty_block_size_(empty_block_size) {
  io_.owner = this;
  io_.protocol.Revision = EFI_BLOCK_IO_PROTOCOL_REVISION3;
  // Callers read media_ through this pointer, so LoadMedia updates it in place and the object must
  // stay at its address.
  io_.protocol.Media = &media_;
  io_.protocol.Reset = Reset;
  io_.protocol.ReadBlocks = ReadBlocks;
  io_.protocol.WriteBlocks = WriteBlocks;
  io_.protocol.FlushBlocks = FlushBlocks;
  // What the drive holds now is what the device reports first.
  drive_->TakeChange();
  LoadMedia();
}

void DriveBlockIo::LoadMedia() {
  const DiskImage* medium = drive_->Medium();
  media_.RemovableMedia = drive_->IsRemovable();
  media_.MediaPresent = medium != nullptr;
  media_.LogicalPartition = false;
  media_.ReadOnly = medium != nullptr && medium->ReadOnly();
  media_.WriteCaching = false;
  media_.BlockSize = medium != nullptr ? medium->BlockSize() : empty_block_size_;
  media_.IoAlign = 0;
  // The last block is inclusive: 2048 blocks give 2047. A medium of zero blocks gives 0 instead of
  // wrapping around.
  media_.LastBlock = medium != nullptr && medium->BlockCount() != 0 ? medium->BlockCount() - 1 : 0;
  media_.LowestAlignedLba = 0;
  media_.LogicalBlocksPerPhysicalBlock = 1;
  media_.OptimalTransferLengthGranularity = 0;
}

EFI_STATUS DriveBlockIo::DetectMediaChange() {
  // Taking the change clears the latch, so an access made during the reinstall below does not
  // report the same change again.
  if (!drive_->TakeChange()) return EFI_SUCCESS;
  // LoadMedia leaves MediaId alone, so it is bumped here, before the reinstall lets drivers look
  // at the new record.
  ++media_.MediaId;
  LoadMedia();
  // Worked out before the reinstall, which can run other drivers that use this device and so may
  // alter media_.
  EFI_STATUS reported = media_.MediaPresent ? EFI_MEDIA_CHANGED : EFI_NO_MEDIA;
  if (handle_ != nullptr)
    BootServices()->ReinstallProtocolInterface(handle_, &EFI_BLOCK_IO_PROTOCOL_GUID, &io_.protocol,
                                               &io_.protocol);
  return reported;
}

EFI_STATUS EFIAPI DriveBlockIo::Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN) noexcept {
  // A reset takes in a media change without reporting it: Media tells the caller.
  Device(This)->DetectMediaChange();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DriveBlockIo::ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                           UINTN BufferSize, VOID* Buffer) noexcept {
  DriveBlockIo* device = Device(This);
  EFI_STATUS status = device->DetectMediaChange();
  if (EFI_ERROR(status)) return status;
  status = CheckBlockRequest(device->media_, MediaId, Lba, BufferSize, Buffer, false);
  // An empty request ends here with the result of the check, touching neither the buffer nor the
  // medium.
  if (EFI_ERROR(status) || BufferSize == 0) return status;
  UINT64 blocks = BufferSize / device->media_.BlockSize;
  return device->drive_->Medium()->ReadBlocks(Lba, blocks, Buffer) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI DriveBlockIo::WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                            UINTN BufferSize, VOID* Buffer) noexcept {
  DriveBlockIo* device = Device(This);
  EFI_STATUS status = device->DetectMediaChange();
  if (EFI_ERROR(status)) return status;
  status = CheckBlockRequest(device->media_, MediaId, Lba, BufferSize, Buffer, true);
  if (EFI_ERROR(status) || BufferSize == 0) return status;
  // With 512-byte blocks, a 4096-byte buffer is 8 blocks.
  UINT64 blocks = BufferSize / device->media_.BlockSize;
  return device->drive_->Medium()->WriteBlocks(Lba, blocks, Buffer) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI DriveBlockIo::FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) noexcept {
  DriveBlockIo* device = Device(This);
  EFI_STATUS status = device->DetectMediaChange();
  if (EFI_ERROR(status)) return status;
  // Writes reach the DiskImage at once, so there is nothing to flush and only the presence of a
  // medium is reported.
  return device->media_.MediaPresent ? EFI_SUCCESS : EFI_NO_MEDIA;
}

}  // namespace emulator
