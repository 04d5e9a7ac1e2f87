// Placeholder for the console variables: a platform without hot-plug keyboards or a Pause key.
#include "console/console_variables.h"

namespace bootmanager {

EFI_STATUS AddHotPlugInputDevices() { return EFI_SUCCESS; }

EFI_STATUS RegisterPauseKey() { return EFI_UNSUPPORTED; }

}  // namespace bootmanager
