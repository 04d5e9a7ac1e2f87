// The driver of the board's USB host controllers: binds to PCI I/O handles
// of class 0C/03 (interface 00 UHCI, 10 OHCI, 20 EHCI, 30 XHCI) that have a
// UsbHostController of the matching revision attached on the board, and
// installs EFI_USB2_HC_PROTOCOL on the controller's own handle.
#pragma once

#include <map>
#include <memory>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/board_hardware.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/usb2_hc_device.h"
#include "uefi/protocols/pci_io.h"

namespace emulator {

class UsbHostControllerDriver : public EmulatedDriver {
 public:
  explicit UsbHostControllerDriver(BoardHardware& board)
      : EmulatedDriver("UsbHostControllerDriver"), board_(board) {}
  ~UsbHostControllerDriver() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  UsbHostController* ControllerOf(EFI_HANDLE controller, EFI_PCI_IO_PROTOCOL** pci_io);

  BoardHardware& board_;
  std::map<EFI_HANDLE, std::unique_ptr<Usb2HcDevice>> controllers_;
};

}  // namespace emulator
