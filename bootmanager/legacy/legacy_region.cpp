#include "legacy/legacy_region.h"

namespace bootmanager {

constinit EFI_LEGACY_REGION_PROTOCOL* mLegacyRegion = nullptr;

namespace {

// Lock and UnLock take the same arguments: always the whole region.
EFI_STATUS ApplyToRegion(EFI_LEGACY_REGION_LOCK EFI_LEGACY_REGION_PROTOCOL::*operation) {
  if (mLegacyRegion == nullptr) return EFI_NOT_READY;
  UINT32 granularity = 0;
  return (mLegacyRegion->*operation)(mLegacyRegion, kLegacyRegionBase, kLegacyRegionLength, &granularity);
}

}  // namespace

EFI_STATUS UnlockLegacyRegion() { return ApplyToRegion(&EFI_LEGACY_REGION_PROTOCOL::UnLock); }

EFI_STATUS LockLegacyRegion() { return ApplyToRegion(&EFI_LEGACY_REGION_PROTOCOL::Lock); }

}  // namespace bootmanager
