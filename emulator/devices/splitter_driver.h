// What the console splitters share: a virtual handle of their own, and
// devices that join it. A device is a handle with the splitter's protocol and
// its mark (the console-device GUID); joining opens the mark BY_DRIVER and
// the device's protocol as a child controller of the virtual handle. The
// virtual handle's protocols come off the platform with the splitter.
#pragma once

#include <string>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"

namespace emulator {

class SplitterDriver : public EmulatedDriver {
 public:
  EFI_HANDLE VirtualHandle() const { return virtual_.Handle(); }

 protected:
  SplitterDriver(std::string name, const EFI_GUID& mark, const EFI_GUID& protocol);

  // A device with the protocol and its mark free to take; never the virtual handle itself.
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  // Opens the mark and the device's protocol; on failure nothing stays open.
  EFI_STATUS Join(EFI_HANDLE controller, VOID** interface);
  // Closes every open of the device: the mark and its protocols opened for the virtual handle.
  void Leave(EFI_HANDLE controller);

  PlatformHandle virtual_;

 private:
  const EFI_GUID& mark_;
  const EFI_GUID& protocol_;
};

}  // namespace emulator
