#include "emulator/devices/driver_support.h"

#include "emulator/core/platform.h"

namespace emulator {

EFI_BOOT_SERVICES* BootServices() { return Platform::Current().BootServices(); }

void CloseEventsLeftOpen(std::initializer_list<EFI_EVENT> events) {
  Platform* platform = Platform::CurrentOrNull();
  if (platform == nullptr) return;
  for (EFI_EVENT event : events)
    if (event != nullptr && platform->Events().IsValid(event)) platform->Events().CloseEvent(event);
}

EFI_STATUS PlatformHandle::Install(std::initializer_list<std::pair<const EFI_GUID*, VOID*>> protocols) {
  Platform& platform = Platform::Current();
  protocols_.assign(protocols.begin(), protocols.end());
  platform_ = platform.Serial();
  // Notifications wait until the handle has all of its protocols.
  EFI_TPL old = BootServices()->RaiseTPL(TPL_NOTIFY);
  EFI_STATUS status = EFI_SUCCESS;
  for (const auto& [guid, interface] : protocols_) {
    status = BootServices()->InstallProtocolInterface(&handle_, guid, EFI_NATIVE_INTERFACE, interface);
    if (EFI_ERROR(status)) break;
  }
  BootServices()->RestoreTPL(old);
  return status;
}

PlatformHandle::~PlatformHandle() {
  Platform* platform = Platform::CurrentOrNull();
  if (platform == nullptr || platform->Serial() != platform_ || !platform->Handles().IsValid(handle_)) return;
  // Straight to the database: the boot may have ended, and nothing may run through the services then.
  for (auto it = protocols_.rbegin(); it != protocols_.rend(); ++it)
    platform->Handles().UninstallProtocolInterface(handle_, it->first, it->second);
}

}  // namespace emulator
