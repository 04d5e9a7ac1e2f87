// The Boot####, Key#### and Driver#### variables collected once at the start
// of the BDS phase, from which the load options and hotkeys are built.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Collects the variables into the essential-variable list.
EFI_STATUS DiscoverBmEssentialVariable();
// Frees every record of the list. Always EFI_SUCCESS.
EFI_STATUS FreeEssentialVariableList();

}  // namespace bootmanager
