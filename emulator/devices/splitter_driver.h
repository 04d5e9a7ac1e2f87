// What the console splitters share: a virtual handle of their own, and
// devices that join it. A device is a handle with the splitter's protocol and
// its mark (the console-device GUID); joining opens the mark BY_DRIVER and
// the device's protocol as a child controller of the virtual handle.
#pragma once

#include <string>

#include "emulator/devices/device_driver.h"

namespace emulator {

class SplitterDriver : public DeviceDriver {
 public:
  EFI_HANDLE VirtualHandle() const { return handle_; }

 protected:
  SplitterDriver(std::string name, const EFI_GUID& mark, const EFI_GUID& protocol);

  // A device with the protocol and its mark free to take; never the virtual handle itself.
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  // Opens the mark and the device's protocol; on failure nothing stays open.
  EFI_STATUS Join(EFI_HANDLE controller, VOID** interface);
  // Closes what Join opened.
  void Leave(EFI_HANDLE controller);

  EFI_HANDLE handle_ = nullptr;

 private:
  const EFI_GUID& mark_;
  const EFI_GUID& protocol_;
};

}  // namespace emulator
