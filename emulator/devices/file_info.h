// The information records of EFI_FILE_PROTOCOL.GetInfo and of directory
// reads, built from the emulated file tree: EFI_FILE_INFO,
// EFI_FILE_SYSTEM_INFO and the volume label. Each builder says how many
// bytes its record takes and writes it only when the caller's buffer holds
// it, as the protocol's BUFFER_TOO_SMALL convention asks.
#pragma once

#include <string_view>

#include "emulator/devices/mounted_volume.h"
#include "uefi/protocols/simple_file_system.h"

namespace emulator {

// The allocation unit the volume reports and rounds physical sizes to.
constexpr UINT32 kVolumeClusterSize = 4096;

// `name` overrides the node's own name (for the "." and ".." entries).
EFI_STATUS PutFileInfo(const FileNode& node, std::u16string_view name, UINTN* buffer_size, VOID* buffer);
EFI_STATUS PutFileSystemInfo(const MountedVolume& volume, UINTN* buffer_size, VOID* buffer);
EFI_STATUS PutVolumeLabel(const MountedVolume& volume, UINTN* buffer_size, VOID* buffer);

}  // namespace emulator
