// Booting a Boot#### option by number, once its CRC shows it is the version
// the caller looked at.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// EFI_NOT_FOUND for an unknown number, EFI_CRC_ERROR when the option changed
// since the caller took `Crc` (GetBootOptionCrc); else the status of the
// boot attempt. Application-category options are launched without preparing
// the platform for an OS.
EFI_STATUS BootLoadOption(UINT16 OptionNumber, UINT32 Crc);

}  // namespace bootmanager
