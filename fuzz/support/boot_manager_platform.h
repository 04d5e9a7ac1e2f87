// The fuzz platform as BootManagerDriver's code expects it: its service
// tables kept, an image handle, and the platform's device-path text
// protocols, which the build tables' paths go through.
#pragma once

#include <span>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_platform.h"
#include "tests/support/driver_lists.h"

namespace fuzz {

FuzzPlatform& BootManagerPlatform();

// Stores the input's variable records by `kinds`, then runs the start of a
// boot over them: the platform's boot configuration, the essential-variable
// walk and the Boot#### and Driver#### lists.
void LoadOptionsFromRecords(FuzzInput& input, std::span<const RecordVariable> kinds);

}  // namespace fuzz
