/*
 * Connects the C-style driver binding that firmware calls to the virtual Supported, Start and Stop
 * of a driver object. The constructor fills the function table and the owner pointer, Install
 * publishes the table and keeps the handle it gets, and each thunk follows the owner pointer back
 * to the object. Open, Close and Has pass that handle as the agent, so they belong after a
 * successful Install.
 */
#include "emulator/devices/emulated_driver.h"

#include "emulator/core/platform.h"

namespace emulator {

EFI_BOOT_SERVICES* BootServices() { return Platform::Current().BootServices(); }

EmulatedDriver::EmulatedDriver(UINT32 version) {
  binding_.protocol.Supported = SupportedThunk;
  binding_.protocol.Start = StartThunk;
  binding_.protocol.Stop = StopThunk;
  binding_.protocol.Version = version;
  binding_.owner = this;
}

// The boot services get the address of binding_ itself, so the object has to outlive the
// installation.
EFI_STATUS EmulatedDriver::Install() {
  if (handle_ != nullptr) return EFI_ALREADY_STARTED;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = BootServices()->InstallProtocolInterface(&handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                                               EFI_NATIVE_INTERFACE, &binding_.protocol);
  if (EFI_ERROR(status)) return status;
  // Set only on success, so a failed Install can be tried again. The binding's own handle fields
  // wait until here because the handle does not exist before the call.
  handle_ = handle;
  binding_.protocol.ImageHandle = handle;
  binding_.protocol.DriverBindingHandle = handle;
  return EFI_SUCCESS;
}

EFI_STATUS EmulatedDriver::Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface,
                                EFI_HANDLE controller, UINT32 attributes) {
  return BootServices()->OpenProtocol(handle, &protocol, interface, handle_, controller, attributes);
}

EFI_STATUS EmulatedDriver::Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller) {
  return BootServices()->CloseProtocol(handle, &protocol, handle_, controller);
}

bool EmulatedDriver::Has(EFI_HANDLE handle, const EFI_GUID& protocol) {
  // The handle doubles as the controller, and the interface pointer is null because a test open
  // returns none.
  return BootServices()->OpenProtocol(handle, &protocol, nullptr, handle_, handle, EFI_OPEN_PROTOCOL_TEST_PROTOCOL) ==
         EFI_SUCCESS;
}

EFI_STATUS EFIAPI EmulatedDriver::SupportedThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                                 EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept {
  // OwnerOf reads memory through This, so the null check has to come first.
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<EmulatedDriver>(This)->Supported(controller, remaining);
}

EFI_STATUS EFIAPI EmulatedDriver::StartThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                             EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<EmulatedDriver>(This)->Start(controller, remaining);
}

EFI_STATUS EFIAPI EmulatedDriver::StopThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                            UINTN child_count, EFI_HANDLE* children) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<EmulatedDriver>(This)->Stop(controller, child_count, children);
}

}  // namespace emulator
