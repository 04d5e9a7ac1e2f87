// EFI_BLOCK_IO_PROTOCOL over a Drive, for controllers that reach their
// drives directly (AHCI ports, IDE channels).
//
// Every access first takes the drive's latched media change: the Media
// record is loaded again from the medium now in the drive with MediaId
// bumped, Block I/O is reinstalled on its handle so that the drivers above
// (partitions, file systems) start over on the new medium, and the access
// answers EFI_MEDIA_CHANGED (EFI_NO_MEDIA when the drive is now empty).
// Later accesses with the new MediaId proceed.
#pragma once

#include <memory>

#include "emulator/devices/drive.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/block_io.h"

namespace emulator {

class DriveBlockIo {
 public:
  // `empty_block_size` is the block size reported while no medium is in the
  // drive (2048 for CD drives).
  DriveBlockIo(std::shared_ptr<Drive> drive, UINT32 empty_block_size = 512);
  DriveBlockIo(const DriveBlockIo&) = delete;
  DriveBlockIo& operator=(const DriveBlockIo&) = delete;

  EFI_BLOCK_IO_PROTOCOL* Protocol() { return &io_.protocol; }
  // The handle the protocol is installed on, where a media change reinstalls it.
  void SetHandle(EFI_HANDLE handle) { handle_ = handle; }

 private:
  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN ExtendedVerification) noexcept;
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                      UINTN BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                       UINTN BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) noexcept;

  void LoadMedia();
  // EFI_SUCCESS when the medium is the one Media describes; otherwise the
  // status that reports the change, after Media and the handle are updated.
  EFI_STATUS DetectMediaChange();

  std::shared_ptr<Drive> drive_;
  UINT32 empty_block_size_;
  EFI_BLOCK_IO_MEDIA media_{};
  ProtocolRecord<EFI_BLOCK_IO_PROTOCOL, DriveBlockIo> io_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace emulator
