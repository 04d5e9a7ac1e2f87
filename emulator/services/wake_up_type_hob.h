// The hand-off block that tells DXE how the machine woke up: a GUID HOB
// (CF5A59DB-EE0D-4F67-BBC8-72EAAD257135) whose data is a u32 SMBIOS wake-up type.
#pragma once

#include "emulator/core/hob_list.h"

namespace emulator {

inline constexpr EFI_GUID kWakeUpTypeHobGuid = {
    0xCF5A59DB, 0xEE0D, 0x4F67, {0xBB, 0xC8, 0x72, 0xEA, 0xAD, 0x25, 0x71, 0x35}};

// SMBIOS wake-up types.
constexpr UINT32 kWakeUpPowerSwitch = 6;
constexpr UINT32 kWakeUpAcPowerRestored = 8;

// Adds the HOB to the platform's list.
bool AddWakeUpTypeHob(HobList& hobs, UINT32 wake_up_type);

}  // namespace emulator
