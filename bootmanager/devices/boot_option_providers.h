// The boot option providers, which stand for the devices of a device class.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Installs the providers; failures are ignored.
void RegisterBootOptionProviders();
// Expands a path that begins with a BootOptionProtocol node into the devices
// of its class (a packed list the caller frees); EFI_UNSUPPORTED for any
// other path.
EFI_STATUS ExpandBootOptionProtocolNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                        UINTN* Count);
// Milliseconds to wait for USB devices to settle before they are looked for.
EFI_STATUS GetUsbSettleDelay(UINTN* Milliseconds);

}  // namespace bootmanager
