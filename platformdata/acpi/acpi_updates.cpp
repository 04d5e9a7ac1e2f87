#include "acpi/acpi_updates.h"

#include "acpi/global_nvs_area.h"
#include "acpi/table_updates.h"
#include "protocols/acpi_table_file.h"
#include "service_tables.h"
#include "uefi/acpi.h"

namespace platformdata {
namespace {

constinit bool mAcpiUpdatesRegistered = false;

constexpr UINTN kChecksumOffset = 9;

UINT8 ByteSum(const TableBytes& table) {
  UINT8 sum = 0;
  for (UINTN i = 0; i < table.Size(); ++i) {
    UINT8 byte = 0;
    table.Read8(i, &byte);
    sum = static_cast<UINT8>(sum + byte);
  }
  return sum;
}

// The platform's ACPI support may sum a table before its notifications run
// and not again after them (OVMF does): a table that held its checksum when
// it came here holds it again when it leaves, or the operating system finds
// it broken. One that did not is left for its installer to sum.
void KeepChecksum(TableBytes& table, bool summed) {
  UINT8 stored = 0;
  if (!summed || !table.Read8(kChecksumOffset, &stored)) return;
  table.Write8(kChecksumOffset, static_cast<UINT8>(stored - ByteSum(table)));
}

FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* LocateMpServices() {
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&FRAMEWORK_EFI_MP_SERVICE_PROTOCOL_GUID, nullptr, &interface))) return nullptr;
  return static_cast<FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*>(interface);
}

}  // namespace

EFI_STATUS RegisterAcpiUpdates() {
  VOID* interface = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&EFI_ACPI_SDT_PROTOCOL_GUID, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  if (interface == nullptr) return EFI_NOT_FOUND;
  status = static_cast<EFI_ACPI_SDT_PROTOCOL*>(interface)->RegisterNotify(true, UpdateAcpiTable);
  if (EFI_ERROR(status)) return status;
  mAcpiUpdatesRegistered = true;

  interface = nullptr;
  status = gBS->LocateProtocol(&ACPI_TABLE_FILE_PROTOCOL_GUID, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  if (interface == nullptr) return EFI_NOT_FOUND;
  auto* tableFile = static_cast<ACPI_TABLE_FILE_PROTOCOL*>(interface);
  return tableFile->InstallTables(tableFile, &ACPI_TABLE_STORAGE_FILE_GUID);
}

EFI_STATUS EFIAPI UpdateAcpiTable(EFI_ACPI_SDT_HEADER* Table, EFI_ACPI_TABLE_VERSION, UINTN) {
  if (Table == nullptr) return EFI_SUCCESS;
  // A failure leaves the area unbuilt; the next table tries again.
  if (mGlobalNvsAreaPending) BuildGlobalNvsArea();

  TableBytes table(Table, Table->Length);
  const bool summed = table.Size() > kChecksumOffset && ByteSum(table) == 0;
  switch (Table->Signature) {
    case EFI_ACPI_MADT_SIGNATURE:
      UpdateMadt(table, LocateMpServices());
      KeepChecksum(table, summed);
      break;
    case EFI_ACPI_FADT_SIGNATURE:
      UpdateFadt(table);
      KeepChecksum(table, summed);
      break;
    case EFI_ACPI_DSDT_SIGNATURE:
      PatchDsdt(table);
      KeepChecksum(table, summed);
      break;
    case EFI_ACPI_HPET_SIGNATURE:
      UpdateHpet(table);
      KeepChecksum(table, summed);
      break;
    default:
      break;
  }
  return EFI_SUCCESS;
}

bool AcpiUpdatesRegistered() { return mAcpiUpdatesRegistered; }

}  // namespace platformdata
