// The legacy region 0xE0000-0xFFFFF, where the legacy BIOS keeps its image
// and tables. It is read-only except while a step that writes into it has
// it unlocked.
#pragma once

#include "uefi/framework/legacy_region.h"

namespace bootmanager {

constexpr UINT32 kLegacyRegionBase = 0xE0000;
constexpr UINT32 kLegacyRegionLength = 0x20000;

// Located by the legacy initialisation; null before it.
extern EFI_LEGACY_REGION_PROTOCOL* mLegacyRegion;

EFI_STATUS UnlockLegacyRegion();
EFI_STATUS LockLegacyRegion();

}  // namespace bootmanager
