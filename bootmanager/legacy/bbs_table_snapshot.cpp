#include "legacy/bbs_table_snapshot.h"

#include "legacy/legacy_bios_access.h"
#include "lib/pool_memory.h"

namespace bootmanager {
namespace {

// Kept for the life of the driver.
constinit UINT8* mSavedBbsTable = nullptr;
constinit UINT16 mSavedBbsCount = 0;
constinit UINT16 mSavedBbsRoom = 0;

}  // namespace

EFI_STATUS SaveBbsTable(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios) {
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(LegacyBios, &info);
  if (EFI_ERROR(status)) return status;
  const UINT16 count = info.Bbs.Count();
  if (mSavedBbsTable == nullptr || count > mSavedBbsRoom) {
    auto* table = static_cast<UINT8*>(AllocateBootPool(static_cast<UINTN>(count) * BBS_TABLE_ENTRY_SIZE + 1));
    if (table == nullptr) return EFI_OUT_OF_RESOURCES;
    ReleasePool(mSavedBbsTable);
    mSavedBbsTable = table;
    mSavedBbsRoom = count;
  }
  if (count != 0) MoveMemory(mSavedBbsTable, info.Bbs.Entry(0).Data(), static_cast<UINTN>(count) * BBS_TABLE_ENTRY_SIZE);
  mSavedBbsCount = count;
  return EFI_SUCCESS;
}

EFI_STATUS RestoreBbsTable(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios) {
  if (mSavedBbsTable == nullptr) return EFI_SUCCESS;
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(LegacyBios, &info);
  if (EFI_ERROR(status)) return status;
  status = UnlockLegacyRegion();
  if (EFI_ERROR(status)) return status;
  // A table that shrank meanwhile takes only the entries it still has.
  const UINT16 count = info.Bbs.Count() < mSavedBbsCount ? info.Bbs.Count() : mSavedBbsCount;
  if (count != 0)
    MoveMemory(info.Bbs.Entry(0).Data(), mSavedBbsTable, static_cast<UINTN>(count) * BBS_TABLE_ENTRY_SIZE);
  return LockLegacyRegion();
}

}  // namespace bootmanager
