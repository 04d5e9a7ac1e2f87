// The fuzz platform as BootManagerDriver's code expects it: its service
// tables kept, an image handle, and the platform's device-path text
// protocols, which the build tables' paths go through.
#pragma once

#include "fuzz/support/fuzz_platform.h"

namespace fuzz {

FuzzPlatform& BootManagerPlatform();

// Frees the driver's option, hotkey and essential-variable lists, as the
// reset at the end of a boot would, so that the leak check sees only what an
// input itself left behind.
void ReleaseBootManagerLists();

}  // namespace fuzz
