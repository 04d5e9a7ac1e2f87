// The in-memory Boot#### and Driver#### option lists and the upkeep of
// "BootOrder" and "DriverOrder".
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Builds the option lists from the collected variables, creates the default
// options on a first boot and brings the order variables in line. Always
// EFI_SUCCESS.
EFI_STATUS InitializeLoadOptions();

}  // namespace bootmanager
