// "ConInDev", "ConOutDev" and "ErrOutDev": every console device present on
// this boot, each a multi-instance device path of the handles that carry a
// text input (ConInDev) or a text output (ConOutDev, ErrOutDev) and a device
// path. They are volatile, readable by boot services and the running
// system, and never read back: the persistent "ConIn", "ConOut" and "ErrOut"
// alone choose the consoles.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Rewrites the three variables from the handles present now; one with no
// device is deleted. EFI_OUT_OF_RESOURCES when a value could not be built
// (that variable is left as it was); else the first failing write's status.
EFI_STATUS PublishConsoleDeviceVariables();

}  // namespace bootmanager
