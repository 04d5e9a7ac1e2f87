#include "acpi/acpi_updates.h"

#include "acpi/global_nvs_area.h"
#include "acpi/table_updates.h"
#include "protocols/acpi_table_file.h"
#include "service_tables.h"
#include "uefi/acpi.h"

namespace platformdata {
namespace {

constinit bool mAcpiUpdatesRegistered = false;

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
  switch (Table->Signature) {
    case EFI_ACPI_MADT_SIGNATURE:
      UpdateMadt(table, LocateMpServices());
      break;
    case EFI_ACPI_FADT_SIGNATURE:
      UpdateFadt(table);
      break;
    case EFI_ACPI_DSDT_SIGNATURE:
      PatchDsdt(table);
      break;
    case EFI_ACPI_HPET_SIGNATURE:
      UpdateHpet(table);
      break;
    default:
      break;
  }
  return EFI_SUCCESS;
}

bool AcpiUpdatesRegistered() { return mAcpiUpdatesRegistered; }

}  // namespace platformdata
