#include "emulator/devices/device_driver.h"

#include "emulator/core/platform.h"

namespace emulator {

EFI_BOOT_SERVICES* CurrentBootServices() { return Platform::Current().BootServices(); }

EFI_STATUS DeviceDriver::Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface, EFI_HANDLE controller,
                              UINT32 attributes) {
  return CurrentBootServices()->OpenProtocol(handle, &protocol, interface, ImageHandle(), controller, attributes);
}

EFI_STATUS DeviceDriver::Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller) {
  return CurrentBootServices()->CloseProtocol(handle, &protocol, ImageHandle(), controller);
}

}  // namespace emulator
