// What firmware closes at the end of DXE, as a board chooses: Debian's OVMF
// does both. The end of DXE is the signal of EFI_END_OF_DXE_EVENT_GROUP,
// which the platform's BDS gives before it loads an image from outside the
// firmware volumes. The variable lock also comes with the first ready-to-boot
// signal when the BDS never announced the end of DXE (measured on OVMF: a
// boot of a firmware-volume file writes "LastBootCurrent" before that signal,
// and the booted image can no longer write it).
#pragma once

#include "emulator/core/platform.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {

// What SetVariable answers, once locked, for a name UEFI does not define
// under EFI_GLOBAL_VARIABLE_GUID.
constexpr EFI_STATUS kUndefinedGlobalNameStatus = EFI_INVALID_PARAMETER;

struct EndOfDxeRules {
  // Until then LoadImage refuses images from outside the firmware volumes
  // with EFI_ACCESS_DENIED.
  bool defer_outside_images = false;
  // From then on (or from the first ready-to-boot signal) SetVariable
  // refuses, and leaves alone, every name under the EFI global GUID that
  // UEFI does not define (kUndefinedGlobalNameStatus); deletions too.
  bool lock_global_names = false;
};

// Sets the rules on this boot's platform and store.
void ApplyEndOfDxeRules(const EndOfDxeRules& rules, Platform& platform, VariableStore& store);

}  // namespace emulator
