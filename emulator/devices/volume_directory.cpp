/*
 * Hands out serial numbers for file trees and finds each tree again by its number.
 */
#include "emulator/devices/volume_directory.h"

namespace emulator {

UINT32 VolumeDirectory::Register(std::shared_ptr<FileTree> files, std::u16string label) {
  UINT32 serial = next_serial_++;
  volumes_[serial] = {serial, std::move(label), std::move(files)};
  return serial;
}

// The pointer stays valid while further volumes are registered, since map entries do not move.
const VolumeInfo* VolumeDirectory::Find(UINT32 serial) const {
  auto it = volumes_.find(serial);
  return it != volumes_.end() ? &it->second : nullptr;
}

}  // namespace emulator
