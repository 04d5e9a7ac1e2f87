// How the device drivers of the emulated board recognise their PCI
// function: by its class code, read through PCI I/O like a real driver, and
// by the hardware model attached to the function at its location.
#pragma once

#include "emulator/devices/board_hardware.h"
#include "uefi/protocols/pci_io.h"

namespace emulator {

struct PciClassCode {
  UINT8 base_class;
  UINT8 sub_class;
  UINT8 interface;
};

// False when the configuration read fails.
bool ReadPciClassCode(EFI_PCI_IO_PROTOCOL* pci_io, PciClassCode* code);

// The board function at the PCI I/O's location; null when GetLocation fails
// or the board has none there.
PciFunction* BoardFunctionOf(BoardHardware& board, EFI_PCI_IO_PROTOCOL* pci_io);

// The hardware of kind T at the PCI I/O's function; null when there is none.
template <typename T>
T* BoardHardwareOf(BoardHardware& board, EFI_PCI_IO_PROTOCOL* pci_io) {
  PciFunction* function = BoardFunctionOf(board, pci_io);
  return function != nullptr ? function->Hardware<T>() : nullptr;
}

}  // namespace emulator
