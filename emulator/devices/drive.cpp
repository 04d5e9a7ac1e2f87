/*
 * Swaps the medium of a removable drive and latches the change until it is taken.
 */
#include "emulator/devices/drive.h"

namespace emulator {

void Drive::Insert(std::shared_ptr<DiskImage> medium) {
  if (!removable_) return;
  medium_ = std::move(medium);
  changed_ = true;
}

void Drive::Eject() {
  if (!removable_) return;
  medium_ = nullptr;
  changed_ = true;
}

bool Drive::TakeChange() {
  // Several changes before one call collapse into a single true.
  bool changed = changed_;
  changed_ = false;
  return changed;
}

}  // namespace emulator
