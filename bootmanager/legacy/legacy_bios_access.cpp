/*
 * Turns the raw pointers and counts the legacy BIOS reports into bounded views for the boot code.
 * The views alias the CSM's live table, so a writer unlocks the legacy region first.
 */
#include "legacy/legacy_bios_access.h"

#include "legacy/legacy_bios.h"
#include "legacy/legacy_bios_lookup.h"
#include "legacy/vendor_boot_table.h"
#include "lib/low_memory.h"
#include "lib/service_tables.h"

namespace bootmanager {

EFI_LEGACY_BIOS_PROTOCOL* LocateLegacyBios() {
  if (mLegacyBios != nullptr) return mLegacyBios;
  return LocateLegacyBiosProtocol();
}

EFI_STATUS GetLegacyBbsInfo(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios, LEGACY_BBS_INFO* Info) {
  if (LegacyBios == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  UINT16 hddCount = 0;
  VOID* hddInfo = nullptr;
  UINT16 bbsCount = 0;
  VOID* bbsTable = nullptr;
  EFI_STATUS status = LegacyBios->GetBbsInfo(LegacyBios, &hddCount, &hddInfo, &bbsCount, &bbsTable);
  if (EFI_ERROR(status)) return status;
  if (bbsTable == nullptr) return EFI_NOT_FOUND;
  // Capped before the view is sized, so view and count agree: a reported 300 becomes 256 entries
  // in 256 * 69 = 17664 bytes.
  if (bbsCount > kMaxBbsEntries) bbsCount = kMaxBbsEntries;
  Info->Bbs = BbsTable(WritableByteView(bbsTable, static_cast<UINTN>(bbsCount) * BBS_TABLE_ENTRY_SIZE), bbsCount);
  Info->HddInfo = ByteView(hddInfo, static_cast<UINTN>(hddCount) * HDD_INFO_SIZE);
  Info->PathTable = nullptr;
  // A failed lookup does not fail the call, so callers test PathTable for null before indexing it.
  LocateInterface(&BBS_DEVICE_PATH_TABLE_PROTOCOL_GUID, reinterpret_cast<VOID**>(&Info->PathTable));
  return EFI_SUCCESS;
}

WritableByteView LegacyRegionBytes() {
  return WritableByteView(WritableLowMemoryAt(LEGACY_REGION_BASE, LEGACY_REGION_SIZE), LEGACY_REGION_SIZE);
}

}  // namespace bootmanager
