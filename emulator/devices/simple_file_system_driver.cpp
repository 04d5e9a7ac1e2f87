/*
 * Mounts emulated volumes on block devices. VolumeOn reads a serial number from block 0 and looks
 * up the volume registered under it; Supported and Start both rely on it. Start puts the file
 * system protocol on the same handle and keeps a Mount for it in mounts_ until Stop. OpenVolume
 * finds that Mount through the protocol's owner and opens the root of its file tree.
 */
#include "emulator/devices/simple_file_system_driver.h"

#include "emulator/core/platform.h"
#include "emulator/devices/volume_boot_record.h"

namespace emulator {

// Returns null without a medium, with blocks under 512 bytes, after a failed read, or when block 0
// has no known serial. Use block_io only when the result is not null.
const VolumeInfo* SimpleFileSystemDriver::VolumeOn(EFI_HANDLE controller, EFI_BLOCK_IO_PROTOCOL** block_io) {
  VOID* interface = nullptr;
  // This open only fetches the interface and claims nothing, so it works whether or not a driver
  // holds the device.
  if (EFI_ERROR(Open(controller, EFI_BLOCK_IO_PROTOCOL_GUID, &interface, controller,
                     EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  auto* io = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
  if (io->Media == nullptr || !io->Media->MediaPresent || io->Media->BlockSize < 512) return nullptr;
  ScratchVector<UINT8> block(io->Media->BlockSize, &Platform::Current().Scratch());
  if (io->ReadBlocks(io, io->Media->MediaId, 0, block.size(), block.data()) != EFI_SUCCESS) return nullptr;
  std::optional<UINT32> serial = EmulatedVolumeSerial(block);
  if (!serial) return nullptr;
  *block_io = io;
  return volumes_.Find(*serial);
}

EFI_STATUS SimpleFileSystemDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  if (mounts_.count(controller) != 0) return EFI_ALREADY_STARTED;
  EFI_BLOCK_IO_PROTOCOL* block_io = nullptr;
  if (VolumeOn(controller, &block_io) == nullptr) return EFI_UNSUPPORTED;
  // Tries the open that Start will need, to learn whether another driver already has the device,
  // and gives it back at once.
  VOID* interface = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_BLOCK_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Close(controller, EFI_BLOCK_IO_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

EFI_STATUS SimpleFileSystemDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_BLOCK_IO_PROTOCOL* block_io = nullptr;
  const VolumeInfo* info = VolumeOn(controller, &block_io);
  if (info == nullptr) return EFI_UNSUPPORTED;
  VOID* interface = nullptr;
  EFI_STATUS status = OpenByDriver(controller, EFI_BLOCK_IO_PROTOCOL_GUID, &interface);
  if (EFI_ERROR(status)) return status;

  auto mount = std::make_unique<Mount>();
  mount->file_system.owner = mount.get();
  mount->file_system.protocol.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  mount->file_system.protocol.OpenVolume = OpenVolume;
  mount->volume = std::make_shared<MountedVolume>();
  mount->volume->files = info->files;
  mount->volume->label = info->label;
  // LastBlock is an index, so the count is one more: a last block of 2047 with 512-byte blocks
  // gives 1,048,576 bytes.
  mount->volume->size_bytes = (block_io->Media->LastBlock + 1) * block_io->Media->BlockSize;
  mount->files = &files_;
  // Taken before the unique_ptr moves into the map. The Mount itself stays where it is, so the
  // protocol address installed below remains valid until the entry is erased.
  Mount* raw = mount.get();
  mounts_[controller] = std::move(mount);
  status = BootServices()->InstallProtocolInterface(&controller, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                                    EFI_NATIVE_INTERFACE, &raw->file_system.protocol);
  // Undoes both earlier steps, so that a later Supported does not report the controller as already
  // started.
  if (EFI_ERROR(status)) {
    mounts_.erase(controller);
    CloseDriverOpens(controller);
  }
  return status;
}

EFI_STATUS SimpleFileSystemDriver::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it = mounts_.find(controller);
  if (it == mounts_.end()) return EFI_DEVICE_ERROR;
  EFI_STATUS status = BootServices()->UninstallProtocolInterface(
      controller, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &it->second->file_system.protocol);
  // The volume stays mounted when the protocol could not be removed, since callers can still reach
  // it.
  if (EFI_ERROR(status)) return EFI_DEVICE_ERROR;
  // Looked up again because the uninstall runs code outside this class, after which the entry may
  // be gone and the old iterator invalid.
  it = mounts_.find(controller);
  if (it != mounts_.end()) {
    // The volume is shared and can outlive its Mount; the flag tells a remaining holder that the
    // device is gone.
    it->second->volume->detached = true;
    mounts_.erase(it);
  }
  return CloseDriverOpens(controller);
}

EFI_STATUS EFIAPI SimpleFileSystemDriver::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This,
                                                     EFI_FILE_PROTOCOL** Root) noexcept {
  if (Root == nullptr) return EFI_INVALID_PARAMETER;
  Mount* mount = OwnerOf<Mount>(This);
  *Root = mount->files->Open(mount->volume, mount->volume->files->Root());
  return EFI_SUCCESS;
}

}  // namespace emulator
