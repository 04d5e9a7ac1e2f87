// The platform's boot-device access switch, located once and remembered.
#pragma once

#include "protocols/boot_device_access.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Null while the platform has none; every use is then skipped.
extern BOOT_DEVICE_ACCESS_PROTOCOL* mBootDeviceAccess;

// Locates the protocol and remembers its interface (null when absent).
void LocateBootDeviceAccess();
// SetBootDeviceMode (On) when the protocol was found.
void SetBootDeviceModeIfPresent(BOOLEAN On);

}  // namespace bootmanager
