#include "emulator/devices/driver_support.h"

#include "emulator/core/platform.h"

namespace emulator {

EFI_BOOT_SERVICES* BootServices() { return Platform::Current().BootServices(); }

EFI_HANDLE InstallDriverBinding(EFI_DRIVER_BINDING_PROTOCOL* binding) {
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(BootServices()->InstallProtocolInterface(&handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, binding)))
    return nullptr;
  binding->ImageHandle = handle;
  binding->DriverBindingHandle = handle;
  return handle;
}

bool CanWithdrawFromPlatform() {
  Platform* platform = Platform::CurrentOrNull();
  return platform != nullptr && !platform->LastBootEnd().has_value();
}

void WithdrawDriver(EFI_DRIVER_BINDING_PROTOCOL* binding) {
  if (binding->DriverBindingHandle == nullptr || !CanWithdrawFromPlatform()) return;
  EFI_HANDLE agent = binding->DriverBindingHandle;
  HandleDatabase& handles = Platform::Current().Handles();
  // The controllers it manages are those where it holds a BY_DRIVER open.
  for (EFI_HANDLE handle : handles.Handles()) {
    if (!handles.IsValid(handle)) continue;
    bool manages = false;
    for (const EFI_GUID& protocol : handles.Protocols(handle))
      for (const auto& open : handles.OpenInformation(handle, protocol))
        manages = manages || (open.AgentHandle == agent && (open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0);
    if (manages) BootServices()->DisconnectController(handle, agent, nullptr);
  }
  BootServices()->UninstallProtocolInterface(agent, &EFI_DRIVER_BINDING_PROTOCOL_GUID, binding);
  binding->DriverBindingHandle = nullptr;
}

}  // namespace emulator
