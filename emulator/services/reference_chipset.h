// The chipset registers of the reference board that the platform data
// driver reads: the host bridge (00:00.0) with its memory-controller window
// and device-enable bits, the LPC bridge (00:1F.0) with the root complex
// window and its HPET address select, and the thermal device (00:1F.6).
#pragma once

#include "emulator/services/pci_express_space.h"
#include "emulator/services/register_windows.h"

namespace emulator {

constexpr UINT64 kReferenceMemoryControllerWindow = 0xFED10000;
constexpr UINT64 kReferenceRootComplexWindow = 0xFED1C000;
constexpr UINT32 kReferenceThermalBase = 0xFED08000;
// The HPET address select of the reference board: block 2, at 0xFED02000.
constexpr UINT32 kReferenceHpetSelect = 2;

// A 32-bit configuration register, written as two 16-bit halves.
void WritePciExpress32(PciExpressSpace& space, UINT8 bus, UINT8 device, UINT8 function, UINT16 offset, UINT32 value);

// Adds the three functions where they are missing (functions already there
// keep their other registers) and fills the registers and windows.
void AddReferenceChipset(PciExpressSpace& space, RegisterWindows& windows);

}  // namespace emulator
