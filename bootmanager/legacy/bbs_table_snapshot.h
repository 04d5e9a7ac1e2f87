// The copy of the BBS table taken before a legacy boot attempt and written
// back when the attempt returns, so that the priorities and device numbers
// set for one attempt do not carry over into the next.
#pragma once

#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

// Copies the live table into the saved one (allocated at the first attempt,
// again when the table has grown). EFI_OUT_OF_RESOURCES without pool.
EFI_STATUS SaveBbsTable(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios);
// Writes the saved table back over the live one, inside an unlock and lock
// of the legacy region; nothing when no table was saved.
EFI_STATUS RestoreBbsTable(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios);

}  // namespace bootmanager
