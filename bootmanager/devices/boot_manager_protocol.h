// The boot manager protocol through which setup programs and boot menus
// read and change the boot configuration.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Installs the protocol on mBdsHandle.
EFI_STATUS InstallBootManagerProtocol();

}  // namespace bootmanager
