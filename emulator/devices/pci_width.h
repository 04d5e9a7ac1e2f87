// The access widths shared by the PCI root bridge and PCI I/O protocols
// (their enumerations have the same values): element size, and whether the
// device address (FIFO) or the buffer (fill) stays put between elements.
#pragma once

#include "uefi/base_types.h"

namespace emulator {

struct PciAccessWidth {
  UINTN size;             // bytes per element
  bool address_advances;  // false for FIFO widths
  bool buffer_advances;   // false for fill widths
};

// False for a width value at or past the Maximum member.
inline bool DecodePciWidth(UINT32 width, PciAccessWidth* out) {
  if (width >= 12) return false;
  out->size = UINTN{1} << (width & 3);
  out->address_advances = width < 4 || width >= 8;
  out->buffer_advances = width < 8;
  return true;
}

}  // namespace emulator
