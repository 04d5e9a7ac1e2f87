/*
 * Keeps one shared pointer to the boot-device access protocol: the lookup must run before mode
 * switches can have an effect, and running it again replaces the remembered pointer.
 */
#include "devices/boot_device_access.h"

#include "lib/service_tables.h"

namespace bootmanager {

constinit BOOT_DEVICE_ACCESS_PROTOCOL* mBootDeviceAccess = nullptr;

void LocateBootDeviceAccess() {
  VOID* interface = nullptr;
  // Resets the pointer explicitly, so a failed lookup also clears an earlier result.
  if (EFI_ERROR(gBS->LocateProtocol(&BOOT_DEVICE_ACCESS_PROTOCOL_GUID, nullptr, &interface))) interface = nullptr;
  mBootDeviceAccess = static_cast<BOOT_DEVICE_ACCESS_PROTOCOL*>(interface);
}

void SetBootDeviceModeIfPresent(BOOLEAN On) {
  if (mBootDeviceAccess != nullptr) mBootDeviceAccess->SetBootDeviceMode(mBootDeviceAccess, On);
}

}  // namespace bootmanager
