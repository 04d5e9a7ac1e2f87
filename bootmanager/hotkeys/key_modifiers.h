// The EFI_BOOT_KEY_DATA modifier bits of a key stroke: left and right keys
// of a pair count alike.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Shift, Ctrl, Alt, Logo, Menu and SysReq (EFI_BOOT_KEY_*_PRESSED) of a
// KeyShiftState; 0 when the state is not marked valid.
UINT32 ModifiersOfShiftState(UINT32 state);

}  // namespace bootmanager
