// Loading and starting a UEFI image from a device path: a boot image (with
// the removable-media default file and the block-device fall-back), or an
// application started without preparing the platform for an OS.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// The file a removable medium boots when its path names no file.
inline constexpr CHAR16 kRemovableMediaBootFile[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

// Connects the path, finds the image on its device, prepares the platform
// and starts it; cleans up when it returns. The status of StartImage or of
// the step that failed.
EFI_STATUS UefiBoot(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                    UINT32 OptionalDataSize);
// Expands and connects the path, loads and starts the image. The status of
// StartImage, or of LoadImage when it failed.
EFI_STATUS LaunchApplication(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* OptionalData, UINT32 OptionalDataSize);

}  // namespace bootmanager
