// Booting a device or a firmware-volume image through the legacy BIOS.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                                UINT32 OptionalDataSize);
// For a BootOptionProtocol node of the legacy boot provider.
EFI_STATUS LegacyBootFvImage(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                             UINT32 OptionalDataSize);

}  // namespace bootmanager
