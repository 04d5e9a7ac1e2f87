// A volume while the file-system driver serves it: its files and the facts
// GetInfo reports. Open file handles share it with the driver, so that a
// handle opened before the volume went away (its disk disconnected, its
// medium changed) still answers, with EFI_MEDIA_CHANGED, until it is closed.
#pragma once

#include <memory>
#include <string>

#include "emulator/devices/file_tree.h"

namespace emulator {

struct MountedVolume {
  std::shared_ptr<FileTree> files;
  std::u16string label;
  UINT64 size_bytes = 0;
  bool detached = false;
};

}  // namespace emulator
