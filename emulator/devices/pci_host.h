// The PCI host of the emulated board: the root bridge at PciRoot(0x0) and
// the PCI bus driver that turns it, and the bridges below it, into PCI I/O
// handles when they are connected.
//
//   Platform platform;
//   BoardHardware board;
//   ... board.AddPciFunction(...) ...
//   PciHost pci(board);
//   bs->ConnectController(pci.RootBridgeHandle(), nullptr, nullptr, true);
#pragma once

#include "emulator/devices/pci_bus_driver.h"
#include "emulator/devices/pci_root_bridge.h"

namespace emulator {

class PciHost {
 public:
  explicit PciHost(BoardHardware& board) : root_bridge_(board), bus_driver_(board) { bus_driver_.Install(); }

  EFI_HANDLE RootBridgeHandle() const { return root_bridge_.Handle(); }
  PciRootBridge& RootBridge() { return root_bridge_; }
  PciBusDriver& BusDriver() { return bus_driver_; }

 private:
  // Declared in this order so that the bus driver lets go of the root bridge first.
  PciRootBridge root_bridge_;
  PciBusDriver bus_driver_;
};

}  // namespace emulator
