/*
 * Emulates PCI Express configuration space as one 4096-byte block per bus, device and function. A
 * function has to be added before it can be written; afterwards its registers are plain bytes
 * without read-only bits or side effects. One instance at a time is reachable through Current.
 * Root ports are built on top of this by writing the header and capability bytes that software
 * looks for.
 */
#include "emulator/services/pci_express_space.h"

#include <cstdlib>

namespace emulator {
namespace {

PciExpressSpace* current = nullptr;

constexpr UINT16 kIntelVendor = 0x8086;
// Offsets inside the PCI Express capability.
constexpr UINT16 kLinkStatus = 0x12;
constexpr UINT16 kSlotStatus = 0x1A;
constexpr UINT16 kDataLinkLayerLinkActive = 1u << 13;
constexpr UINT16 kPresenceDetectState = 1u << 6;

}  // namespace

PciExpressSpace::PciExpressSpace() {
  // A second live instance would take over Current from the first, so it stops the program
  // instead.
  if (current != nullptr) std::abort();
  current = this;
}

PciExpressSpace::~PciExpressSpace() { current = nullptr; }

PciExpressSpace* PciExpressSpace::Current() { return current; }

void PciExpressSpace::AddFunction(UINT8 bus, UINT8 device, UINT8 function, UINT16 vendor_id, UINT16 device_id) {
  // Creates the entry, which must exist before the writes below, or they would be dropped. Adding
  // the same function again clears its old contents.
  auto& space = functions_[{bus, device, function}];
  space.fill(0);
  Write16(bus, device, function, 0, vendor_id);
  Write16(bus, device, function, 2, device_id);
}

bool PciExpressSpace::Present(UINT8 bus, UINT8 device, UINT8 function) const {
  return functions_.count({bus, device, function}) != 0;
}

void PciExpressSpace::Write8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset, UINT8 value) {
  auto found = functions_.find({bus, device, function});
  // Writes to an absent function or past the space are ignored without a sign to the caller.
  if (found != functions_.end() && offset < 4096) found->second[offset] = value;
}

void PciExpressSpace::Write16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset, UINT16 value) {
  // Little-endian: 0x8086 at offset 0 stores 0x86 there and 0x80 at offset 1.
  Write8(bus, device, function, offset, static_cast<UINT8>(value));
  Write8(bus, device, function, static_cast<UINT16>(offset + 1), static_cast<UINT8>(value >> 8));
}

UINT8 PciExpressSpace::Read8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) const {
  auto found = functions_.find({bus, device, function});
  // An absent function reads as all ones, so its vendor id is 0xFFFF, the usual sign of an empty
  // slot on PCI.
  if (found == functions_.end() || offset >= 4096) return 0xFF;
  return found->second[offset];
}

UINT16 PciExpressSpace::Read16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) const {
  return static_cast<UINT16>(Read8(bus, device, function, offset) |
                             (Read8(bus, device, function, static_cast<UINT16>(offset + 1)) << 8));
}

// The port sits on bus 0. Its status registers lie relative to the capability: at 0xA0, link
// status is at 0xB2 and slot status at 0xBA.
void PciExpressSpace::AddRootPort(UINT8 device, UINT8 function, UINT16 device_id, UINT8 capability,
                                  bool link_active, bool card_present) {
  AddFunction(0, device, function, kIntelVendor, device_id);
  Write8(0, device, function, 0x0E, 0x81);   // header type 1 (bridge), multi-function
  Write8(0, device, function, 0x0B, 0x06);   // class: bridge
  Write8(0, device, function, 0x0A, 0x04);   // subclass: PCI-to-PCI
  // The capability pointer, where a walk of the capability list starts.
  Write8(0, device, function, 0x34, capability);
  Write8(0, device, function, capability, 0x10);  // PCI Express capability, last in the list
  Write16(0, device, function, static_cast<UINT16>(capability + kLinkStatus),
          link_active ? kDataLinkLayerLinkActive : 0);
  Write16(0, device, function, static_cast<UINT16>(capability + kSlotStatus),
          card_present ? kPresenceDetectState : 0);
}

// Functions 1 and 4 of device 0x1C are ports without a card or an active link. Function 3 is not
// added at all, so it reads as absent, not as an empty port.
void AddReferenceBoardRootPorts(PciExpressSpace& space) {
  space.AddRootPort(0x01, 0, 0x0151, 0xA0, true, true);
  space.AddRootPort(0x1C, 0, 0x1E10, 0x40, true, true);
  space.AddRootPort(0x1C, 1, 0x1E12, 0x40, false, false);
  space.AddRootPort(0x1C, 2, 0x1E14, 0x40, true, true);
  space.AddRootPort(0x1C, 4, 0x1E18, 0x40, false, false);
}

}  // namespace emulator
