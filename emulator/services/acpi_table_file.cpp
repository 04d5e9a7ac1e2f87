/*
 * Publishes a protocol whose one service turns a firmware file into installed ACPI tables. A call
 * enters through the free function, which logs it and checks the pointer, then goes to the static
 * InstallTables, which needs no driver object. That method searches the firmware volumes in turn
 * and stops at the first one that gives a result.
 */
#include "emulator/services/acpi_table_file.h"

#include "emulator/core/platform.h"
#include "uefi/protocols/acpi_table.h"
#include "uefi/protocols/firmware_volume2.h"

namespace emulator {
namespace {

EFI_STATUS EFIAPI InstallTablesEntry(ACPI_TABLE_FILE_PROTOCOL*, const EFI_GUID* file) noexcept {
  Platform::Current().ServiceCall("AcpiTableFile.InstallTables");
  if (file == nullptr) return EFI_INVALID_PARAMETER;
  return AcpiTableFileDriver::InstallTables(*file);
}

}  // namespace

AcpiTableFileDriver::AcpiTableFileDriver() {
  protocol_.InstallTables = InstallTablesEntry;
  // The null handle_ asks for a new handle. The database keeps a pointer to protocol_, so this
  // object must outlive its users.
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &ACPI_TABLE_FILE_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &protocol_);
}

EFI_STATUS AcpiTableFileDriver::InstallTables(const EFI_GUID& file) {
  EFI_BOOT_SERVICES* bs = Platform::Current().BootServices();
  VOID* interface = nullptr;
  EFI_STATUS status = bs->LocateProtocol(&EFI_ACPI_TABLE_PROTOCOL_GUID, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  auto* acpi = static_cast<EFI_ACPI_TABLE_PROTOCOL*>(interface);

  UINTN count = 0;
  EFI_HANDLE* volumes = nullptr;
  status = bs->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &count, &volumes);
  if (EFI_ERROR(status)) return EFI_NOT_FOUND;
  // EFI_NOT_FOUND doubles as the signal to try the next volume; other values end the outer loop.
  status = EFI_NOT_FOUND;
  for (UINTN v = 0; v < count && status == EFI_NOT_FOUND; ++v) {
    VOID* fv = nullptr;
    if (EFI_ERROR(bs->HandleProtocol(volumes[v], &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &fv))) continue;
    auto* volume = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(fv);
    // Instances count up from 0 until ReadSection fails, which is the normal end of the file's raw
    // sections.
    for (UINTN instance = 0;; ++instance) {
      VOID* table = nullptr;
      UINTN size = 0;
      UINT32 authentication = 0;
      if (EFI_ERROR(volume->ReadSection(volume, &file, EFI_SECTION_RAW, instance, &table, &size, &authentication)))
        break;
      UINTN key = 0;
      const EFI_STATUS installed = acpi->InstallAcpiTable(acpi, table, size, &key);
      // ReadSection allocated the buffer because table was null, and InstallAcpiTable keeps its
      // own copy.
      bs->FreePool(table);
      if (EFI_ERROR(installed)) {
        // Tables installed before the failure stay installed.
        status = installed;
        break;
      }
      status = EFI_SUCCESS;
    }
  }
  bs->FreePool(volumes);
  return status;
}

}  // namespace emulator
