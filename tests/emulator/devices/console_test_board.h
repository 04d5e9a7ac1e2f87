// The PCI side of the console and network tests: the reference board's LPC
// bridge (00:1F.0), VGA (00:02.0) and LAN (00:19.0) functions behind the
// emulated root bridge and PCI bus, enumerated once the test has installed
// its device drivers.
#pragma once

#include <memory>

#include "emulator/devices/pci_host.h"
#include "tests/emulator/devices/device_test_support.h"
#include "uefi/pci.h"

namespace emulator::testing {

class ConsoleTestPci {
 public:
  ConsoleTestPci() {
    board_.AddPciFunction({0, 0x1F, 0},
                          PciConfigSpace::Device(0x8086, 0x3A18, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_ISA, 0));
    board_.AddPciFunction(
        {0, 0x02, 0}, PciConfigSpace::Device(0x8086, 0x0102, PCI_CLASS_DISPLAY, PCI_CLASS_DISPLAY_VGA, 0));
    board_.AddPciFunction({0, 0x19, 0}, PciConfigSpace::Device(0x8086, 0x1502, PCI_CLASS_NETWORK,
                                                               PCI_CLASS_NETWORK_ETHERNET, 0));
  }

  // Enumerates the bus (no driver below it yet) and gives the functions' handles.
  void Enumerate() {
    Platform::Current().BootServices()->ConnectController(host_.RootBridgeHandle(), nullptr, nullptr, false);
  }
  EFI_HANDLE Lpc() const { return HandleAt("PciRoot(0x0)/Pci(0x1F,0x0)"); }
  EFI_HANDLE Vga() const { return HandleAt("PciRoot(0x0)/Pci(0x2,0x0)"); }
  EFI_HANDLE Lan() const { return HandleAt("PciRoot(0x0)/Pci(0x19,0x0)"); }

 private:
  BoardHardware board_;
  PciHost host_{board_};
};

}  // namespace emulator::testing
