// Building the Boot#### and Driver#### option lists at start, the default
// options of a first boot, and the upkeep of "BootOrder" and "DriverOrder".
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Builds the option lists from the collected variables (deleting every
// Boot#### or Driver#### that does not parse), creates the default options
// on a first boot and brings the order variables in line. Always
// EFI_SUCCESS.
EFI_STATUS InitializeLoadOptions();

// On a first boot (no "BootOrder" at start) creates one option per row of
// the default table and writes "BootOrder", "BootOrderDefault",
// "DriverOrder", "ProtectedBootOptions" and the rows' role variables.
// Always EFI_SUCCESS.
EFI_STATUS BuildDefaultBootOptions();

// Drops the entries of the order variable `name` that name no option of
// `type`; rewrites it only when something was dropped and at most 32
// entries remain. Only whole 16-bit entries count: an odd trailing byte is
// ignored, and dropped when the variable is rewritten.
EFI_STATUS PruneOrderVariable(const CHAR16* name, UINT64 type);

}  // namespace bootmanager
