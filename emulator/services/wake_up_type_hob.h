// The hand-off block that tells DXE how the machine woke up: a GUID HOB
// (CF5A59DB-EE0D-4F67-BBC8-72EAAD257135) whose data is a u32 wake-up type.
//
// The core does not build a HOB list yet, so this keeps a small one of its
// own (hand-off HOB, the wake-up HOB, end of list) and installs it in the
// configuration table when none is there.
#pragma once

#include <vector>

#include "uefi/hob.h"

namespace emulator {

inline constexpr EFI_GUID kWakeUpTypeHobGuid = {
    0xCF5A59DB, 0xEE0D, 0x4F67, {0xBB, 0xC8, 0x72, 0xEA, 0xAD, 0x25, 0x71, 0x35}};

// SMBIOS wake-up types.
constexpr UINT32 kWakeUpPowerSwitch = 6;
constexpr UINT32 kWakeUpAcPowerRestored = 8;

class WakeUpTypeHob {
 public:
  // `data` is the HOB's data as the earlier phase wrote it (normally 4 bytes).
  explicit WakeUpTypeHob(std::vector<UINT8> data);
  explicit WakeUpTypeHob(UINT32 wake_up_type);
  WakeUpTypeHob(const WakeUpTypeHob&) = delete;
  WakeUpTypeHob& operator=(const WakeUpTypeHob&) = delete;

  EFI_STATUS Install();
  const std::vector<UINT8>& HobList() const { return list_; }

 private:
  std::vector<UINT8> list_;
};

}  // namespace emulator
