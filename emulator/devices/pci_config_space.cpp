/*
 * Holds one function's registers as a byte array beside an equally long array of writable flags.
 * The two factories fill the bytes through the Set calls, which ignore the flags, and then open
 * selected registers to software; Write8 is the path that obeys the flags. Wider accesses are
 * built from byte accesses in little-endian order, so each byte is bounds-checked on its own.
 */
#include "emulator/devices/pci_config_space.h"

namespace emulator {
namespace {

// Registers that configuration software writes on every function: command,
// cache line size, latency timer, interrupt line; the status register's
// write-one-to-clear bits are not modelled.
void MarkCommonWritable(PciConfigSpace& space) {
  space.SetWritable(PCI_COMMAND_OFFSET, 2, true);
  // Two bytes cover both the cache line size at 0Ch and the latency timer at 0Dh.
  space.SetWritable(PCI_CACHELINE_SIZE_OFFSET, 2, true);
  space.SetWritable(PCI_INT_LINE_OFFSET, 1, true);
}

}  // namespace

PciConfigSpace PciConfigSpace::Device(UINT16 vendor_id, UINT16 device_id, UINT8 base_class, UINT8 sub_class,
                                      UINT8 interface, UINT8 revision) {
  PciConfigSpace space;
  space.Set16(PCI_VENDOR_ID_OFFSET, vendor_id);
  space.Set16(PCI_DEVICE_ID_OFFSET, device_id);
  space.Set8(PCI_REVISION_ID_OFFSET, revision);
  space.Set8(PCI_CLASSCODE_OFFSET, interface);
  space.Set8(PCI_CLASSCODE_OFFSET + 1, sub_class);
  space.Set8(PCI_CLASSCODE_OFFSET + 2, base_class);
  space.Set8(PCI_HEADER_TYPE_OFFSET, HEADER_TYPE_DEVICE);
  MarkCommonWritable(space);
  return space;
}

PciConfigSpace PciConfigSpace::Bridge(UINT16 vendor_id, UINT16 device_id, UINT8 secondary_bus,
                                      UINT8 primary_bus) {
  PciConfigSpace space = Device(vendor_id, device_id, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_P2P, 0);
  // Device has already stored a type-0 header, so this has to come after it.
  space.Set8(PCI_HEADER_TYPE_OFFSET, HEADER_TYPE_PCI_TO_PCI_BRIDGE);
  space.Set8(PCI_BRIDGE_PRIMARY_BUS_REGISTER_OFFSET, primary_bus);
  space.Set8(PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET, secondary_bus);
  // Subordinate equal to secondary means the bridge forwards to exactly one bus.
  space.Set8(PCI_BRIDGE_SUBORDINATE_BUS_REGISTER_OFFSET, secondary_bus);
  // Three bytes from 18h: the primary, secondary and subordinate numbers, so software can renumber
  // the buses.
  space.SetWritable(PCI_BRIDGE_PRIMARY_BUS_REGISTER_OFFSET, 3, true);
  space.SetWritable(PCI_BRIDGE_CONTROL_REGISTER_OFFSET, 2, true);
  return space;
}

UINT16 PciConfigSpace::Read16(UINTN offset) const {
  // Bytes 86h, 80h give 0x8086; at offset 0xFFF the high byte lies past the space and reads as
  // zero.
  return static_cast<UINT16>(Read8(offset) | (Read8(offset + 1) << 8));
}

UINT32 PciConfigSpace::Read32(UINTN offset) const {
  return Read16(offset) | (UINT32{Read16(offset + 2)} << 16);
}

void PciConfigSpace::Write8(UINTN offset, UINT8 value) {
  if (offset < bytes_.size() && writable_[offset]) bytes_[offset] = value;
}

void PciConfigSpace::Set8(UINTN offset, UINT8 value) {
  if (offset < bytes_.size()) bytes_[offset] = value;
}

void PciConfigSpace::Set16(UINTN offset, UINT16 value) {
  Set8(offset, static_cast<UINT8>(value));
  Set8(offset + 1, static_cast<UINT8>(value >> 8));
}

void PciConfigSpace::Set32(UINTN offset, UINT32 value) {
  Set16(offset, static_cast<UINT16>(value));
  Set16(offset + 2, static_cast<UINT16>(value >> 16));
}

void PciConfigSpace::SetWritable(UINTN offset, UINTN size, bool writable) {
  for (UINTN i = offset; i < offset + size && i < writable_.size(); ++i) writable_[i] = writable;
}

void PciConfigSpace::SetMultiFunction(bool multi_function) {
  UINT8 header = Read8(PCI_HEADER_TYPE_OFFSET);
  Set8(PCI_HEADER_TYPE_OFFSET, multi_function ? header | HEADER_TYPE_MULTI_FUNCTION
                                              : header & static_cast<UINT8>(~HEADER_TYPE_MULTI_FUNCTION));
}

}  // namespace emulator
