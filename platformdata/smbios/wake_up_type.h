// The wake-up type that the earlier boot phase leaves in a GUID hand-off block.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

inline constexpr EFI_GUID WAKE_UP_TYPE_HOB_GUID = {
    0xCF5A59DB, 0xEE0D, 0x4F67, {0xBB, 0xC8, 0x72, 0xEA, 0xAD, 0x25, 0x71, 0x35}};

// True and the wake-up type when the HOB list holds the wake-up-type HOB with
// at least 4 bytes of data whose u32 is below 256.
bool FindWakeUpType(UINT8* wakeUpType);

}  // namespace platformdata
