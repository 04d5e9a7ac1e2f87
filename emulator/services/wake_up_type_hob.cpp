/*
 * Hands the wake-up type to the HOB list as four data bytes.
 */
#include "emulator/services/wake_up_type_hob.h"

namespace emulator {

bool AddWakeUpTypeHob(HobList& hobs, UINT32 wake_up_type) {
  return hobs.AddGuidHob(kWakeUpTypeHobGuid, &wake_up_type, sizeof wake_up_type);
}

}  // namespace emulator
