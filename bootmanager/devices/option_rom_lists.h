// Handing the legacy option ROMs of the board's listed PCI devices to the
// legacy BIOS, device by device, for as long as they have not all been
// shadowed at once.
#pragma once

#include "tables/connect_lists.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Installs the option ROM of the PCI device of every path text; failures are
// ignored.
EFI_STATUS InstallOptionRomsForList(const CONNECT_LIST_ENTRY* List);
// Installs the option ROM of every PCI device below each entry's prefix whose
// class codes the entry selects. Always EFI_SUCCESS.
EFI_STATUS InstallOptionRomsByPciClass(const PCI_CLASS_ROM_ENTRY* List);

}  // namespace bootmanager
