#include "legacy/legacy_region.h"

namespace bootmanager {

constinit EFI_LEGACY_REGION_PROTOCOL* mLegacyRegion = nullptr;

EFI_STATUS UnlockLegacyRegion() {
  if (mLegacyRegion == nullptr) return EFI_NOT_READY;
  UINT32 granularity = 0;
  return mLegacyRegion->UnLock(mLegacyRegion, kLegacyRegionBase, kLegacyRegionLength, &granularity);
}

EFI_STATUS LockLegacyRegion() {
  if (mLegacyRegion == nullptr) return EFI_NOT_READY;
  UINT32 granularity = 0;
  return mLegacyRegion->Lock(mLegacyRegion, kLegacyRegionBase, kLegacyRegionLength, &granularity);
}

}  // namespace bootmanager
