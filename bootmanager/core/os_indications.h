// What the operating system may ask of the next boot through "OsIndications",
// and what this boot manager offers in "OsIndicationsSupported". The one
// request taken is EFI_OS_INDICATIONS_BOOT_TO_FW_UI: the setup option (named
// by the role variable "BiosSetup") boots first on the next boot, before
// "BootNext", as after `systemctl reboot --firmware-setup`.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

constexpr UINT64 EFI_OS_INDICATIONS_BOOT_TO_FW_UI = 0x0000000000000001;

// Writes "OsIndicationsSupported" (volatile, boot-service and runtime
// access) on every boot, so that it describes this boot manager.
void PublishOsIndicationsSupported();

// When "OsIndications" holds the firmware-UI bit: clears it first (the
// variable rewritten without it, or deleted when nothing is left), so that
// a setup that hangs or resets is not entered again, and boots the
// "BiosSetup" option. A value that is not a UINT64 asks for nothing and is
// left as it is.
void BootFirmwareUiWhenRequested();

}  // namespace bootmanager
