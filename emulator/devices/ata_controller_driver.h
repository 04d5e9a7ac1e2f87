// The driver of the board's SATA and IDE controllers: it binds to PCI I/O
// handles of class 01/06/01 (AHCI) and 01/01 (IDE) that have an
// AtaController attached on the board, and creates one child per attached
// device with Block I/O and Disk Info, and the device path real firmware
// builds (…/Sata(port,0xFFFF,0x0) or …/Ata(Primary,Master,0x0)).
//
// RemainingDevicePath: null creates every device, an end node none, a Sata
// or Ata node the device it names; a Sata node with a port multiplier port
// other than 0xFFFF names no directly attached device and creates nothing.
#pragma once

#include <map>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/ata_disk_device.h"
#include "emulator/devices/board_hardware.h"
#include "emulator/devices/child_objects.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/pci_io.h"

namespace emulator {

class AtaControllerDriver : public EmulatedDriver {
 public:
  explicit AtaControllerDriver(BoardHardware& board) : EmulatedDriver("AtaControllerDriver"), board_(board) {}
  ~AtaControllerDriver() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Managed {
    EFI_PCI_IO_PROTOCOL* pci_io;
    UINT64 original_attributes;
  };

  // The hardware behind `controller` when it is a SATA or IDE function of the board.
  AtaController* ControllerOf(EFI_HANDLE controller, EFI_PCI_IO_PROTOCOL** pci_io);
  void CreateDevice(EFI_HANDLE controller, const AtaController& hardware, UINT16 position);

  BoardHardware& board_;
  std::map<EFI_HANDLE, Managed> managed_;
  ChildObjects<AtaDiskDevice> devices_;
};

}  // namespace emulator
