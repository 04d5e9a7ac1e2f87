// The firmware vendor and revision in the system table.
#include "core/bds_entry.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"

namespace bootmanager {
namespace {

// A table's CRC covers its own Hdr.HeaderSize bytes: tables grow from one
// firmware generation to the next (the DXE services table is 0xA0 or 0xA8
// bytes), so a fixed size would leave a CRC that does not verify.
void RecomputeHeaderCrc(EFI_TABLE_HEADER* header) {
  if (header == nullptr) return;
  header->CRC32 = 0;
  UINT32 crc = 0;
  gBS->CalculateCrc32(header, header->HeaderSize, &crc);
  header->CRC32 = crc;
}

}  // namespace

EFI_STATUS PublishFirmwareVendor() {
  // Without pool the platform's own vendor text stays: a null vendor would
  // break every reader of the system table.
  VOID* vendor = AllocateCopyRuntimePool(sizeof(kFirmwareVendor), kFirmwareVendor);
  if (vendor != nullptr) gST->FirmwareVendor = static_cast<CHAR16*>(vendor);
  gST->FirmwareRevision = kFirmwareRevision;

  RecomputeHeaderCrc(&gBS->Hdr);
  RecomputeHeaderCrc(gDS != nullptr ? &gDS->Hdr : nullptr);
  RecomputeHeaderCrc(&gRT->Hdr);
  RecomputeHeaderCrc(&gST->Hdr);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
