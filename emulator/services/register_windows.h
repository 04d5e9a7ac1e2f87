// The chipset's memory-mapped register windows (the memory controller's and
// the root complex's), at the physical addresses the board's configuration
// space gives them. A read outside every window gives all ones, as a read
// of unclaimed memory-mapped space does. The driver's hardware-access seam
// reads the current instance (platformdata_acpi_hardware_access.cpp).
//
//   emulator::RegisterWindows windows;
//   windows.AddWindow(0xFED1C000, 0x4000);
//   windows.Write32(0xFED1C000 + 0x3404, 0x80 | 2);
#pragma once

#include <map>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

class RegisterWindows {
 public:
  // Becomes the current instance; there is one at a time.
  RegisterWindows();
  ~RegisterWindows();
  RegisterWindows(const RegisterWindows&) = delete;
  RegisterWindows& operator=(const RegisterWindows&) = delete;
  static RegisterWindows* Current();

  // A window of `size` zero bytes at `base`.
  void AddWindow(UINT64 base, UINT64 size);
  // Writes outside every window are dropped.
  void Write16(UINT64 address, UINT16 value);
  void Write32(UINT64 address, UINT32 value);
  UINT8 Read8(UINT64 address) const;
  UINT16 Read16(UINT64 address) const;
  UINT32 Read32(UINT64 address) const;

 private:
  void Write8(UINT64 address, UINT8 value);
  std::map<UINT64, std::vector<UINT8>> windows_;  // base -> bytes
};

}  // namespace emulator
