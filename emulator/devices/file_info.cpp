/*
 * Builds the variable-length records that describe files, the file system and the volume label.
 * Each builder computes the full size including the text, lets Fits decide between reporting that
 * size and writing, then copies the fixed header, where there is one, and appends the text. Space
 * on disk is derived from the tree: files round up to whole clusters and a directory counts as
 * one.
 */
#include "emulator/devices/file_info.h"

#include <cstring>

namespace emulator {
namespace {

// 0 stays 0, 1 becomes 4096 and 4097 becomes 8192.
UINT64 RoundToCluster(UINT64 bytes) {
  return (bytes + kVolumeClusterSize - 1) / kVolumeClusterSize * kVolumeClusterSize;
}

UINT64 UsedBytes(const FileNode& node) {
  UINT64 used = node.directory ? kVolumeClusterSize : RoundToCluster(node.data.size());
  for (const auto& child : node.children) used += UsedBytes(*child);
  return used;
}

// Checks the size convention: needed bytes to *buffer_size, false when the record does not fit.
bool Fits(UINTN needed, UINTN* buffer_size, VOID* buffer, EFI_STATUS* status) {
  if (buffer_size == nullptr) {
    *status = EFI_INVALID_PARAMETER;
    return false;
  }
  // A null buffer counts as too small whatever size is claimed, so a caller can ask for the needed
  // size first.
  if (*buffer_size < needed || buffer == nullptr) {
    *buffer_size = needed;
    *status = EFI_BUFFER_TOO_SMALL;
    return false;
  }
  *buffer_size = needed;
  *status = EFI_SUCCESS;
  return true;
}

// Copies bytes, so the target needs no alignment; it must have room for the text plus one
// terminating character.
void PutString(UINT8* at, std::u16string_view text) {
  std::memcpy(at, text.data(), text.size() * sizeof(CHAR16));
  std::memset(at + text.size() * sizeof(CHAR16), 0, sizeof(CHAR16));
}

}  // namespace

EFI_STATUS PutFileInfo(const FileNode& node, std::u16string_view name, UINTN* buffer_size, VOID* buffer) {
  UINTN needed = SIZE_OF_EFI_FILE_INFO + (name.size() + 1) * sizeof(CHAR16);
  EFI_STATUS status;
  if (!Fits(needed, buffer_size, buffer, &status)) return status;
  EFI_FILE_INFO info{};
  info.Size = needed;
  info.FileSize = node.directory ? 0 : node.data.size();
  info.PhysicalSize = node.directory ? kVolumeClusterSize : RoundToCluster(node.data.size());
  info.CreateTime = info.LastAccessTime = info.ModificationTime = node.modified;
  // The directory bit comes from node.directory alone; one set in attributes is masked out, so the
  // two cannot disagree.
  info.Attribute = (node.attributes & EFI_FILE_VALID_ATTR & ~EFI_FILE_DIRECTORY) |
                   (node.directory ? EFI_FILE_DIRECTORY : 0);
  auto* out = static_cast<UINT8*>(buffer);
  std::memcpy(out, &info, SIZE_OF_EFI_FILE_INFO);
  PutString(out + SIZE_OF_EFI_FILE_INFO, name);
  return EFI_SUCCESS;
}

EFI_STATUS PutFileSystemInfo(const MountedVolume& volume, UINTN* buffer_size, VOID* buffer) {
  UINTN needed = SIZE_OF_EFI_FILE_SYSTEM_INFO + (volume.label.size() + 1) * sizeof(CHAR16);
  EFI_STATUS status;
  if (!Fits(needed, buffer_size, buffer, &status)) return status;
  EFI_FILE_SYSTEM_INFO info{};
  info.Size = needed;
  info.ReadOnly = true;
  info.VolumeSize = volume.size_bytes;
  UINT64 used = UsedBytes(*volume.files->Root());
  // Should the contents exceed the volume size, the free space is 0 instead of a wrapped unsigned
  // value.
  info.FreeSpace = used < volume.size_bytes ? volume.size_bytes - used : 0;
  info.BlockSize = kVolumeClusterSize;
  auto* out = static_cast<UINT8*>(buffer);
  std::memcpy(out, &info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
  PutString(out + SIZE_OF_EFI_FILE_SYSTEM_INFO, volume.label);
  return EFI_SUCCESS;
}

EFI_STATUS PutVolumeLabel(const MountedVolume& volume, UINTN* buffer_size, VOID* buffer) {
  UINTN needed = (volume.label.size() + 1) * sizeof(CHAR16);
  EFI_STATUS status;
  if (!Fits(needed, buffer_size, buffer, &status)) return status;
  PutString(static_cast<UINT8*>(buffer), volume.label);
  return EFI_SUCCESS;
}

}  // namespace emulator
