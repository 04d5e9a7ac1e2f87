// The boot-manager fuzz platform with the reference board's devices: PCI,
// the SATA disk and CD, the USB stick and keyboard, all connected once when
// the platform is built, so that an input only looks at what is there and
// what it finds was not allocated for it.
#pragma once

#include "fuzz/support/fuzz_platform.h"

namespace fuzz {

FuzzPlatform& ReferenceBoardPlatform();

}  // namespace fuzz
