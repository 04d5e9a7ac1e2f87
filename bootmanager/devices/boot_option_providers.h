// The boot option providers, which stand for the devices of a device class.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Installs the providers; failures are ignored.
void RegisterBootOptionProviders();
// Milliseconds to wait for USB devices to settle before they are looked for.
EFI_STATUS GetUsbSettleDelay(UINTN* Milliseconds);

}  // namespace bootmanager
