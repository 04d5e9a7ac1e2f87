/*
 * Forwards protocol opens and closes to the current platform's boot services.
 */
#include "emulator/devices/device_driver.h"

namespace emulator {

EFI_STATUS DeviceDriver::Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface,
                              EFI_HANDLE controller, UINT32 attributes) {
  return emulator::BootServices()->OpenProtocol(handle, &protocol, interface, ImageHandle(), controller,
                                                attributes);
}

EFI_STATUS DeviceDriver::Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller) {
  // CloseProtocol looks up the open by agent and controller, so pass the same controller that was
  // given to Open.
  return emulator::BootServices()->CloseProtocol(handle, &protocol, ImageHandle(), controller);
}

}  // namespace emulator
