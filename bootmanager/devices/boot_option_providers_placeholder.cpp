// Placeholder for the boot option providers: a platform with no device class
// to offer. The boot-device access switch is located here all the same,
// where the providers' registration locates it.
#include "devices/boot_option_providers.h"

#include "devices/boot_device_access.h"

namespace bootmanager {

void RegisterBootOptionProviders() { LocateBootDeviceAccess(); }

EFI_STATUS GetUsbSettleDelay(UINTN* Milliseconds) {
  if (Milliseconds == nullptr) return EFI_INVALID_PARAMETER;
  *Milliseconds = 0;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
