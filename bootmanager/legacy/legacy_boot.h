// Booting a device or a firmware-volume image through the legacy BIOS.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Boots the device at `DevicePath` through the legacy BIOS: initialises it,
// installs the device's option ROM, gives the device the first place in the
// boot order, prepares the platform and calls LegacyBoot. When the legacy
// boot returns, the BBS table is restored as it was before the attempt and
// the boot variables are deleted; the status of LegacyBoot is returned.
// EFI_UNSUPPORTED when legacy boot is disabled.
EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                                UINT32 OptionalDataSize);
// For a BootOptionProtocol node of the legacy boot provider: the optional
// data is the text of a firmware-volume file path whose raw section is a
// legacy image; the image is copied below 0xA0000 and booted through BBS
// entry 250.
EFI_STATUS LegacyBootFvImage(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                             UINT32 OptionalDataSize);
// The legacy counterpart of PrepareToBoot: the boot variables, the error-log
// screen, ready-to-boot, the one S3 save and "BootState", without the
// watchdog. Always EFI_SUCCESS.
EFI_STATUS LegacyPrepareToBoot(UINT16 OptionNumber);

}  // namespace bootmanager
