// A drive as its controller sees it: a fixed disk, or a drive with
// removable media (USB card reader, CD drive) whose medium a test inserts,
// swaps or ejects while the platform runs.
//
// A change is latched like a drive's "unit attention": the device that
// serves the drive takes it (TakeChange) on its next access and reports it
// once to its caller, with the medium the drive holds by then.
#pragma once

#include <memory>

#include "emulator/devices/disk_image.h"

namespace emulator {

class Drive {
 public:
  static std::shared_ptr<Drive> Fixed(std::shared_ptr<DiskImage> medium) {
    return std::make_shared<Drive>(std::move(medium), false);
  }
  static std::shared_ptr<Drive> Removable(std::shared_ptr<DiskImage> medium = nullptr) {
    return std::make_shared<Drive>(std::move(medium), true);
  }

  Drive(std::shared_ptr<DiskImage> medium, bool removable)
      : medium_(std::move(medium)), removable_(removable) {}

  bool IsRemovable() const { return removable_; }
  // Null when the drive is empty.
  DiskImage* Medium() const { return medium_.get(); }
  const std::shared_ptr<DiskImage>& SharedMedium() const { return medium_; }

  // Only removable drives change media; a fixed drive ignores both.
  void Insert(std::shared_ptr<DiskImage> medium);
  void Eject();

  // True once after each insert or eject.
  bool TakeChange();

 private:
  std::shared_ptr<DiskImage> medium_;
  bool removable_;
  bool changed_ = false;
};

}  // namespace emulator
