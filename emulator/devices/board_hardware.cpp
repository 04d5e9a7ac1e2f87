/*
 * Keeps the board's PCI functions in a map keyed by location, and sets function 0's multi-function
 * bit as functions are added.
 */
#include "emulator/devices/board_hardware.h"

namespace emulator {

PciFunction& BoardHardware::AddPciFunction(PciLocation location, const PciConfigSpace& config) {
  // emplace would keep an existing entry, so the old one goes first; pointers to it dangle
  // afterwards.
  functions_.erase(location);
  PciFunction& added = functions_.emplace(location, PciFunction(location, config)).first->second;
  PciFunction* first = FindPciFunction({location.bus, location.device, 0});
  bool has_others = false;
  for (UINT8 function = 1; function <= PCI_MAX_FUNC; ++function)
    has_others = has_others || FindPciFunction({location.bus, location.device, function}) != nullptr;
  // Order does not matter: adding function 2, then 0, sets the bit on the second call.
  if (first != nullptr && has_others) first->Config().SetMultiFunction(true);
  return added;
}

PciFunction* BoardHardware::FindPciFunction(PciLocation location) {
  auto it = functions_.find(location);
  return it != functions_.end() ? &it->second : nullptr;
}

const PciFunction* BoardHardware::FindPciFunction(PciLocation location) const {
  auto it = functions_.find(location);
  return it != functions_.end() ? &it->second : nullptr;
}

}  // namespace emulator
