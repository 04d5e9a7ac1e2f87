// Conversion between device paths and their text form through the
// platform's device-path-from-text and device-path-to-text protocols.
//
// Each protocol is located on first use and kept; while it cannot be located
// the operations return EFI_NOT_READY. A null out argument gives
// EFI_INVALID_PARAMETER; otherwise the out argument is null until a
// conversion fills it. What is handed out is pool memory the caller frees.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// EFI_SUCCESS with whatever the protocol gives, a null path included.
EFI_STATUS TextToDevicePath(const CHAR16* text, EFI_DEVICE_PATH_PROTOCOL** path);
EFI_STATUS TextToDevicePathNode(const CHAR16* text, EFI_DEVICE_PATH_PROTOCOL** node);
// Display-only false, shortcuts allowed; EFI_NOT_FOUND when the protocol
// gives no text. A null or malformed path gives EFI_INVALID_PARAMETER and is
// not passed to the protocol.
EFI_STATUS DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, CHAR16** text);

}  // namespace bootmanager
