// The volumes of a board by serial number: the link between the boot
// sector a volume has on its disk and the file tree the file-system driver
// serves for it. Serial numbers are handed out in order, so a board built
// the same way gives its volumes the same serials on every boot.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "emulator/devices/file_tree.h"

namespace emulator {

struct VolumeInfo {
  UINT32 serial = 0;
  std::u16string label;
  std::shared_ptr<FileTree> files;
};

class VolumeDirectory {
 public:
  // Registers `files` under a new serial number and returns it.
  UINT32 Register(std::shared_ptr<FileTree> files, std::u16string label);
  const VolumeInfo* Find(UINT32 serial) const;

 private:
  UINT32 next_serial_ = 0x5EED0001;
  std::map<UINT32, VolumeInfo> volumes_;
};

}  // namespace emulator
