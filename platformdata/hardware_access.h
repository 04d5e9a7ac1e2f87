// The hardware this driver reaches directly. The firmware build reads the
// hardware itself (hardware_access_firmware.cpp); the host build links the
// emulator's model of the same registers in its place.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

// Memory-mapped PCI Express configuration space of segment 0.
constexpr UINT64 kPciExpressBaseAddress = 0xF8000000;

constexpr UINT64 PciExpressAddress(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  return kPciExpressBaseAddress + (static_cast<UINT64>(bus) << 20) + (static_cast<UINT64>(device & 0x1F) << 15) +
         (static_cast<UINT64>(function & 0x07) << 12) + (offset & 0xFFF);
}

// A 16-bit configuration register; 0xFFFF when no function answers.
UINT16 PciExpressRead16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset);
// The same for 8 and 32 bits (all ones when no function answers).
UINT8 PciExpressRead8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset);
UINT32 PciExpressRead32(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset);

// Registers of the chipset's memory-mapped register windows (memory
// controller, root complex), read at their physical address.
UINT16 MmioRead16(UINT64 address);
UINT32 MmioRead32(UINT64 address);

// The processor's identification and model-specific registers.
struct CpuidResult {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Ecx;
  UINT32 Edx;
};
CpuidResult AsmCpuid(UINT32 leaf);
UINT64 AsmReadMsr64(UINT32 index);

}  // namespace platformdata
