/*
 * Fills configuration space and register windows so that a driver can follow one into the other. A
 * configuration register of the host bridge or LPC bridge gives a window's base, and the same
 * constant places the window in RegisterWindows. Changing a base constant therefore moves both
 * sides together.
 */
#include "emulator/services/reference_chipset.h"

namespace emulator {
namespace {

constexpr UINT16 kIntelVendor = 0x8086;
constexpr UINT32 kWindowEnable = 1;

void AddIfMissing(PciExpressSpace& space, UINT8 device, UINT8 function, UINT16 device_id) {
  if (!space.Present(0, device, function)) space.AddFunction(0, device, function, kIntelVendor, device_id);
}

}  // namespace

// The low half goes first: 0xFED10001 at 0x48 becomes 0x0001 at 0x48 and 0xFED1 at 0x4A.
void WritePciExpress32(PciExpressSpace& space, UINT8 bus, UINT8 device, UINT8 function, UINT16 offset, UINT32 value) {
  space.Write16(bus, device, function, offset, static_cast<UINT16>(value));
  space.Write16(bus, device, function, static_cast<UINT16>(offset + 2), static_cast<UINT16>(value >> 16));
}

void AddReferenceChipset(PciExpressSpace& space, RegisterWindows& windows) {
  // Each function has to exist before its registers are written, because writes to an absent one
  // are dropped.
  AddIfMissing(space, 0x00, 0, 0x0154);
  WritePciExpress32(space, 0, 0, 0, 0x48, static_cast<UINT32>(kReferenceMemoryControllerWindow) | kWindowEnable);
  WritePciExpress32(space, 0, 0, 0, 0x4C, 0);
  space.Write8(0, 0, 0, 0x54, 0x19);  // device enables: host bridge, PEG, graphics (bit 4)
  windows.AddWindow(kReferenceMemoryControllerWindow, 0x8000);
  windows.Write16(kReferenceMemoryControllerWindow + 0xC0F, 0x0003);

  AddIfMissing(space, 0x1F, 0, 0x1E55);
  WritePciExpress32(space, 0, 0x1F, 0, 0xF0, static_cast<UINT32>(kReferenceRootComplexWindow) | kWindowEnable);
  windows.AddWindow(kReferenceRootComplexWindow, 0x4000);
  windows.Write32(kReferenceRootComplexWindow + 0x3404, 0x80 | kReferenceHpetSelect);

  AddIfMissing(space, 0x1F, 6, 0x1E24);
  WritePciExpress32(space, 0, 0x1F, 6, 0x40, kReferenceThermalBase | 0x4);  // low bits: enable and type
  WritePciExpress32(space, 0, 0x1F, 6, 0x44, 0);
}

}  // namespace emulator
