// Installing the legacy option ROMs of the PCI devices a provider group
// names, before the group's devices are searched.
#pragma once

#include "tables/connect_lists.h"
#include "uefi/uefi.h"

namespace bootmanager {

// The ROM of the PCI device on each path of the list. Failures are ignored.
EFI_STATUS InstallOptionRomsForList(const CONNECT_LIST_ENTRY* List);
// The ROMs of the PCI devices below each entry's prefix whose class codes
// the entry selects. Always EFI_SUCCESS.
EFI_STATUS InstallOptionRomsByPciClass(const PCI_CLASS_ROM_ENTRY* List);

}  // namespace bootmanager
