// Booting the device paths of a load option: each path is expanded when it
// is a short form, then tried as legacy and UEFI boot in the order the
// platform's boot configuration asks, until one attempt succeeds.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Tries the `Count` paths of the packed list in order; the first status that
// is not an error is returned, EFI_NOT_FOUND when every path failed.
EFI_STATUS BootDevicePathList(const EFI_DEVICE_PATH_PROTOCOL* List, UINTN Count, UINT16 OptionNumber,
                              VOID* OptionalData, UINT32 OptionalDataSize);
// One full path: legacy and UEFI attempts as configured; the status of the
// last attempt made, EFI_NOT_FOUND when none was.
EFI_STATUS BootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                          UINT32 OptionalDataSize);

}  // namespace bootmanager
