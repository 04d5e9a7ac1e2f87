// The legacy BIOS as the legacy boot path reaches it: its protocol, its BBS
// table as a bounded view, and the bytes of the legacy region 0xE0000-0xFFFFF
// (unlocked and locked through legacy/legacy_region.h).
#pragma once

#include "legacy/bbs_table.h"
#include "legacy/legacy_region.h"
#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

// The legacy BIOS protocol (mLegacyBios once the legacy initialisation has
// located it); null when the platform has none.
EFI_LEGACY_BIOS_PROTOCOL* LocateLegacyBios();

struct LEGACY_BBS_INFO {
  BbsTable Bbs;
  ByteView HddInfo;
  EFI_DEVICE_PATH_PROTOCOL** PathTable;  // one slot per entry; null when the platform has none
};

// GetBbsInfo as a bounded view: the entry count the legacy BIOS reports (at
// most kMaxBbsEntries) and the HDD_INFO records it hands out. EFI_NOT_FOUND without a BBS table.
EFI_STATUS GetLegacyBbsInfo(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios, LEGACY_BBS_INFO* Info);

// The legacy region's bytes, writable while it is unlocked.
WritableByteView LegacyRegionBytes();

}  // namespace bootmanager
