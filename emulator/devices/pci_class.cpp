/*
 * Reads the three class-code bytes in one access and reverses them, since configuration space
 * stores the interface byte first.
 */
#include "emulator/devices/pci_class.h"

namespace emulator {

std::optional<PciClass> ReadPciClass(EFI_PCI_IO_PROTOCOL* pci_io) {
  if (pci_io == nullptr || pci_io->Pci.Read == nullptr) return std::nullopt;
  UINT8 bytes[3] = {};
  if (pci_io->Pci.Read(pci_io, EfiPciIoWidthUint8, PCI_CLASSCODE_OFFSET, 3, bytes) != EFI_SUCCESS) return std::nullopt;
  return PciClass{bytes[2], bytes[1], bytes[0]};
}

}  // namespace emulator
