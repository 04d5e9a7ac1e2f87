// What the emulated PCI device drivers read from a function's configuration
// space to decide whether they drive it.
#pragma once

#include <optional>

#include "uefi/protocols/pci_io.h"

namespace emulator {

struct PciClass {
  UINT8 base;
  UINT8 sub;
  UINT8 interface;
};

// The class code at 09h-0Bh; nullopt when the read fails.
std::optional<PciClass> ReadPciClass(EFI_PCI_IO_PROTOCOL* pci_io);

constexpr PciClass kPciClassIsaBridge = {0x06, 0x01, 0x00};
constexpr PciClass kPciClassVga = {0x03, 0x00, 0x00};
constexpr PciClass kPciClassEthernet = {0x02, 0x00, 0x00};

// Base class and sub-class equal (the bridges and NICs of a class differ in their interface byte).
inline bool IsClass(const std::optional<PciClass>& found, const PciClass& wanted) {
  return found && found->base == wanted.base && found->sub == wanted.sub;
}

}  // namespace emulator
