// The SMM table handed to the legacy BIOS: which SMM functions the board
// implements, on which port and with which data.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Fills the zeroed LEGACY_SMM_TABLE_SIZE bytes at `Table` from the board's
// SMM information protocol (an empty table without one).
void BuildSmmTable(UINT8* Table);
// The table's pages below 4 GiB, allocated at the first call and kept: the
// legacy BIOS holds their address for good. Null when out of memory.
UINT8* SmmTableBuffer();

}  // namespace bootmanager
