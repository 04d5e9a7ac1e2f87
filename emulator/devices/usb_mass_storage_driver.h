// The USB mass-storage driver: binds to USB I/O interfaces of the
// mass-storage class with the Bulk-Only Transport protocol (sub-class SCSI,
// SFF-8070i or UFI) and a bulk endpoint each way, and serves the device's
// single logical unit on the interface's own handle (see
// usb_mass_storage_device.h).
#pragma once

#include <map>
#include <memory>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/usb_mass_storage_device.h"

namespace emulator {

class UsbMassStorageDriver : public EmulatedDriver {
 public:
  UsbMassStorageDriver() : EmulatedDriver("UsbMassStorageDriver") {}
  ~UsbMassStorageDriver() override { Uninstall(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Endpoints {
    UINT8 bulk_in = 0;
    UINT8 bulk_out = 0;
    UINT8 sub_class = 0;
  };
  // The bulk endpoints when `usb_io` is a Bulk-Only mass-storage interface.
  static bool FindEndpoints(EFI_USB_IO_PROTOCOL* usb_io, Endpoints* endpoints);

  std::map<EFI_HANDLE, std::unique_ptr<UsbMassStorageDevice>> devices_;
};

}  // namespace emulator
