// The file-system driver: binds to a Block I/O handle (a partition, or a
// whole disk without partition table) whose first block is the boot sector
// of a volume registered in the board's VolumeDirectory, and installs
// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL on that handle. OpenVolume opens the root
// of the volume's file tree (see file_handle.h for the file protocol).
//
// Files are served from the tree, not from the disk's blocks. When the
// driver is stopped (its disk goes away or its medium changes), handles
// still open answer EFI_MEDIA_CHANGED until they are closed.
#pragma once

#include <map>
#include <memory>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/file_handle.h"
#include "emulator/devices/volume_directory.h"
#include "uefi/protocols/block_io.h"

namespace emulator {

class SimpleFileSystemDriver : public EmulatedDriver {
 public:
  explicit SimpleFileSystemDriver(const VolumeDirectory& volumes)
      : EmulatedDriver("SimpleFileSystemDriver"), volumes_(volumes) {}
  ~SimpleFileSystemDriver() override { Uninstall(); }

  // File handles opened and not closed yet, on every volume.
  size_t OpenFileCount() const { return files_.Count(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Mount {
    ProtocolRecord<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, Mount> file_system;
    std::shared_ptr<MountedVolume> volume;
    FileHandleTable* files = nullptr;
  };

  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This,
                                      EFI_FILE_PROTOCOL** Root) noexcept;
  // The registered volume on `controller`'s Block I/O; null when there is none.
  const VolumeInfo* VolumeOn(EFI_HANDLE controller, EFI_BLOCK_IO_PROTOCOL** block_io);

  const VolumeDirectory& volumes_;
  std::map<EFI_HANDLE, std::unique_ptr<Mount>> mounts_;
  FileHandleTable files_;
};

}  // namespace emulator
