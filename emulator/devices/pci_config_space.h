// The configuration space of one emulated PCI function: 4 KiB (PCI Express
// size), with the registers that software may change marked writable.
// Writes to any other byte are dropped, as read-only hardware registers
// ignore them, so a driver that writes its vendor ID reads the old one back.
//
//   auto ahci = PciConfigSpace::Device(0x8086, 0x2922, PCI_CLASS_MASS_STORAGE,
//                                      PCI_CLASS_MASS_STORAGE_SATADPA, PCI_IF_MASS_STORAGE_AHCI);
//   auto port = PciConfigSpace::Bridge(0x8086, 0x2940, /*secondary_bus=*/1);
#pragma once

#include <array>

#include "uefi/pci.h"

namespace emulator {

class PciConfigSpace {
 public:
  // A type-0 header with the given identity and class code.
  static PciConfigSpace Device(UINT16 vendor_id, UINT16 device_id, UINT8 base_class, UINT8 sub_class,
                               UINT8 interface, UINT8 revision = 0);
  // A PCI-to-PCI bridge (type-1 header, class 06/04) whose secondary side is
  // `secondary_bus`, bus numbers already assigned as firmware leaves them.
  static PciConfigSpace Bridge(UINT16 vendor_id, UINT16 device_id, UINT8 secondary_bus,
                               UINT8 primary_bus = 0);

  // Reads and writes of what the function decodes: offsets past the space
  // read as zero and drop writes; writes change only writable bits.
  UINT8 Read8(UINTN offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
  UINT16 Read16(UINTN offset) const;
  UINT32 Read32(UINTN offset) const;
  void Write8(UINTN offset, UINT8 value);

  // Board builders set any byte, writable or not.
  void Set8(UINTN offset, UINT8 value);
  void Set16(UINTN offset, UINT16 value);
  void Set32(UINTN offset, UINT32 value);
  void SetWritable(UINTN offset, UINTN size, bool writable);
  void SetMultiFunction(bool multi_function);

  UINT16 VendorId() const { return Read16(PCI_VENDOR_ID_OFFSET); }
  UINT16 DeviceId() const { return Read16(PCI_DEVICE_ID_OFFSET); }
  UINT8 BaseClass() const { return Read8(PCI_CLASSCODE_OFFSET + 2); }
  UINT8 SubClass() const { return Read8(PCI_CLASSCODE_OFFSET + 1); }
  UINT8 Interface() const { return Read8(PCI_CLASSCODE_OFFSET); }
  bool IsMultiFunction() const { return (Read8(PCI_HEADER_TYPE_OFFSET) & HEADER_TYPE_MULTI_FUNCTION) != 0; }
  bool IsBridge() const {
    return (Read8(PCI_HEADER_TYPE_OFFSET) & HEADER_LAYOUT_CODE) == HEADER_TYPE_PCI_TO_PCI_BRIDGE;
  }
  UINT8 SecondaryBus() const { return Read8(PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET); }

 private:
  std::array<UINT8, PCI_EXPRESS_CONFIG_SPACE_SIZE> bytes_{};
  std::array<bool, PCI_EXPRESS_CONFIG_SPACE_SIZE> writable_{};
};

}  // namespace emulator
