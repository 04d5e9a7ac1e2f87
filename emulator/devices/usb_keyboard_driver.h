// The USB keyboard driver: binds to USB I/O interfaces of class HID with
// the boot sub-class and the keyboard protocol that have an interrupt IN
// endpoint, and serves the keyboard on the interface's own handle (see
// usb_keyboard_device.h).
#pragma once

#include <map>
#include <memory>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/usb_keyboard_device.h"

namespace emulator {

class UsbKeyboardDriver : public EmulatedDriver {
 public:
  UsbKeyboardDriver() : EmulatedDriver("UsbKeyboardDriver") {}
  ~UsbKeyboardDriver() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  // The interrupt IN endpoint and its interval when `usb_io` is a boot keyboard.
  static bool FindEndpoint(EFI_USB_IO_PROTOCOL* usb_io, UINT8* endpoint, UINT8* interval);

  std::map<EFI_HANDLE, std::unique_ptr<UsbKeyboardDevice>> keyboards_;
};

}  // namespace emulator
