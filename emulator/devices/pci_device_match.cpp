/*
 * Finds out what a PCI I/O handle stands for, either from its class code or from the board
 * function at its location.
 */
#include "emulator/devices/pci_device_match.h"

namespace emulator {

bool ReadPciClassCode(EFI_PCI_IO_PROTOCOL* pci_io, PciClassCode* code) {
  UINT8 bytes[3] = {};
  if (EFI_ERROR(pci_io->Pci.Read(pci_io, EfiPciIoWidthUint8, PCI_CLASSCODE_OFFSET, 3, bytes))) return false;
  *code = {bytes[2], bytes[1], bytes[0]};
  return true;
}

PciFunction* BoardFunctionOf(BoardHardware& board, EFI_PCI_IO_PROTOCOL* pci_io) {
  UINTN segment = 0, bus = 0, device = 0, function = 0;
  // The range checks keep the narrowing casts below exact: bus 0x100 would otherwise become bus 0.
  if (EFI_ERROR(pci_io->GetLocation(pci_io, &segment, &bus, &device, &function)) || segment != 0 ||
      bus > 0xFF || device > PCI_MAX_DEVICE || function > PCI_MAX_FUNC)
    return nullptr;
  return board.FindPciFunction(
      {static_cast<UINT8>(bus), static_cast<UINT8>(device), static_cast<UINT8>(function)});
}

}  // namespace emulator
