// PCI Express configuration space of segment 0 as the chipset maps it at
// 0xF8000000: 4 KiB per function, 0xFF for every byte of a function that is
// not there. The driver's hardware-access seam reads the current instance
// (platformdata_hardware_access.cpp).
//
//   emulator::PciExpressSpace pcie;
//   pcie.AddFunction(0, 0x1C, 0, 0x8086, 0x1C10);
//   pcie.Write16(0, 0x1C, 0, 0x52, 0x2000);   // link active
#pragma once

#include <array>
#include <map>
#include <tuple>

#include "uefi/base_types.h"

namespace emulator {

class PciExpressSpace {
 public:
  // Becomes the current instance; there is one at a time.
  PciExpressSpace();
  ~PciExpressSpace();
  PciExpressSpace(const PciExpressSpace&) = delete;
  PciExpressSpace& operator=(const PciExpressSpace&) = delete;
  static PciExpressSpace* Current();

  // A function whose space is zero but for its vendor and device ids.
  void AddFunction(UINT8 bus, UINT8 device, UINT8 function, UINT16 vendor_id, UINT16 device_id);
  bool Present(UINT8 bus, UINT8 device, UINT8 function) const;
  // Writes to an absent function are dropped, as on a real bus.
  void Write8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset, UINT8 value);
  void Write16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset, UINT16 value);
  UINT8 Read8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) const;
  UINT16 Read16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) const;

  // A PCI-to-PCI bridge with a PCI Express capability (root port) at
  // `capability`: its link status says whether the link is up, its slot
  // status whether a card is present.
  void AddRootPort(UINT8 device, UINT8 function, UINT16 device_id, UINT8 capability, bool link_active,
                   bool card_present);

 private:
  using Address = std::tuple<UINT8, UINT8, UINT8>;
  std::map<Address, std::array<UINT8, 4096>> functions_;
};

// Root ports of the reference board: the PEG port 00:01.0 (capability at
// 0xA0) with a card, and 00:1C.0-00:1C.4 (capability at 0x40) with links up
// on 1C.0 and 1C.2 and 1C.3 missing.
void AddReferenceBoardRootPorts(PciExpressSpace& space);

}  // namespace emulator
