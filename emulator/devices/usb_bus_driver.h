// The USB bus driver: binds to handles with EFI_USB2_HC_PROTOCOL and
// enumerates the devices on the controller's root-hub ports as real bus
// drivers do (port reset, the device descriptor's first eight bytes at
// address 0, SET_ADDRESS, the full device and configuration descriptors,
// the language table, SET_CONFIGURATION), then creates one child per
// interface with EFI_USB_IO_PROTOCOL and the controller's path plus
// USB(port,interface).
//
// RemainingDevicePath: null enumerates every port, an end node none, a USB
// node the port it names. A later Start on the same controller enumerates
// the ports that have gained a device since; devices are not looked for by
// themselves (there is no port polling), so a device plugged in while the
// platform runs appears at the next connect of its controller.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/child_objects.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/usb_io_interface.h"

namespace emulator {

class UsbBusDriver : public EmulatedDriver {
 public:
  UsbBusDriver() : EmulatedDriver("UsbBusDriver") {}
  ~UsbBusDriver() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Bus {
    EFI_USB2_HC_PROTOCOL* hc = nullptr;
    std::vector<std::shared_ptr<UsbDeviceRecord>> devices;
  };

  void EnumeratePort(EFI_HANDLE controller, Bus& bus, UINT8 port);
  // Reads the device at address 0 on `port` into `device` and gives it `address`; false when it does not
  // answer.
  bool Identify(UsbDeviceRecord& device, UINT8 address);
  UINT8 FreeAddress(const Bus& bus) const;

  std::map<EFI_HANDLE, Bus> buses_;
  ChildObjects<UsbIoInterface> interfaces_;
};

}  // namespace emulator
