// The PCI bus driver of the emulated platform: a UEFI driver-model bus
// driver that manages PCI root bridges and PCI-to-PCI bridges (the PCIe
// root ports) and creates one PCI I/O child per function it finds on the
// bus below.
//
// Enumeration reads configuration space through the root bridge protocol:
// a function exists when its vendor ID is not 0xFFFF, functions 1-7 are
// looked at only when function 0 has the multi-function bit. A bridge's
// own secondary bus is enumerated when the bridge's PCI I/O handle is
// connected in turn, so devices behind a root port appear only after
// ConnectController on the port (or a recursive connect from above), as
// their parent must be connected first.
//
// Start honours RemainingDevicePath: null creates every function of the
// bus; an end node creates none; a path whose first node is Pci(Dev,Fn)
// creates only that function. A later Start on a bridge already managed
// adds the children that are still missing.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/board_hardware.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/pci_io_device.h"

namespace emulator {

class PciBusDriver : public EmulatedDriver {
 public:
  explicit PciBusDriver(BoardHardware& board) : EmulatedDriver("PciBusDriver"), board_(board) {}
  ~PciBusDriver() override { Uninstall(); }

  // The live PCI I/O child at `location`; null when it was not created.
  PciIoDevice* FindChild(PciLocation location);
  // Sets the option ROM of the function on the board and of its live PCI I/O.
  void SetOptionRom(PciLocation location, std::vector<UINT8> image);

 private:
  // A root bridge or PCI-to-PCI bridge this driver manages.
  struct Bus {
    EFI_HANDLE controller = nullptr;
    const EFI_GUID* opened = nullptr;  // the protocol held BY_DRIVER
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = nullptr;
    UINT8 number = 0;  // the bus enumerated below the controller
    std::vector<std::unique_ptr<PciIoDevice>> children;
  };

  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  // Children are kept here rather than by the base: a bridge child is
  // itself a controller of this driver, and stopping it stops its own
  // children from inside the outer Stop.
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

  // The protocol this driver manages `controller` through, and the root
  // bridge and bus number behind it; null when it is neither a root bridge
  // nor a bridge function this driver created.
  const EFI_GUID* ControllerKind(EFI_HANDLE controller, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL** root, UINT8* bus);
  PciIoDevice* ChildByHandle(EFI_HANDLE handle);
  EFI_STATUS StartBus(Bus& bus, const EFI_DEVICE_PATH_PROTOCOL* remaining);
  void CreateChild(Bus& bus, UINT8 device, UINT8 function);
  EFI_STATUS StopChild(Bus& bus, EFI_HANDLE child);

  BoardHardware& board_;
  std::map<EFI_HANDLE, std::unique_ptr<Bus>> buses_;
};

}  // namespace emulator
