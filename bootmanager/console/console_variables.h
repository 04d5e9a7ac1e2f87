// The console variables "ConIn", "ConOut" and "ErrOut" and the Pause key.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Adds the hot-plug keyboards to "ConIn".
EFI_STATUS AddHotPlugInputDevices();
// Installs the consoles-ready signal on a new handle, once the consoles are
// connected; the status is not reported.
void SignalConsolesReady();
// Registers the Pause-key notification on the console input of the BDS
// phase (mConInEx).
EFI_STATUS RegisterPauseKey();

}  // namespace bootmanager
