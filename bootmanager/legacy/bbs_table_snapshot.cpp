#include "legacy/bbs_table_snapshot.h"

#include "legacy/legacy_bios_access.h"
#include "lib/pool_memory.h"

namespace bootmanager {

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
EFI_STATUS BbsTableSnapshot::Take(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios) {
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(LegacyBios, &info);
  if (EFI_ERROR(status)) return status;
  const UINTN size = static_cast<UINTN>(info.Bbs.Count()) * BBS_TABLE_ENTRY_SIZE;
  copy_.Reset(AllocateBootPool(size + 1));
  if (!copy_) return EFI_OUT_OF_RESOURCES;
  if (size != 0) MoveMemory(copy_.Get(), info.Bbs.Entry(0).Data(), size);
  count_ = info.Bbs.Count();
  return EFI_SUCCESS;
}

EFI_STATUS BbsTableSnapshot::Restore(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios) {
  if (!copy_) return EFI_SUCCESS;
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(LegacyBios, &info);
  if (EFI_ERROR(status)) return status;
  status = UnlockLegacyRegion();
  if (EFI_ERROR(status)) return status;
  // A table that shrank meanwhile takes only the entries it still has.
  const UINT16 count = info.Bbs.Count() < count_ ? info.Bbs.Count() : count_;
  if (count != 0) MoveMemory(info.Bbs.Entry(0).Data(), copy_.Get(), static_cast<UINTN>(count) * BBS_TABLE_ENTRY_SIZE);
  return LockLegacyRegion();
}

}  // namespace bootmanager
