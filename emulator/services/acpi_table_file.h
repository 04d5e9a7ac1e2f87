// The platform driver behind ACPI_TABLE_FILE_PROTOCOL: reads a firmware file
// from the firmware volumes (FV2) and installs each of its raw sections, one
// ACPI table each, through EFI_ACPI_TABLE_PROTOCOL. The storage file's format
// is the one the build writes (acpi_storage_file.h).
//
//   emulator::AcpiSupport acpi;
//   emulator::AcpiTableFileDriver tables;   // ACPI_TABLE_FILE_PROTOCOL on a new handle
//   platform.Dxe().AddFirmwareVolume({volume, {ReferenceAcpiStorageFile()}});
#pragma once

#include "protocols/acpi_table_file.h"
#include "uefi/uefi.h"

namespace emulator {

class AcpiTableFileDriver {
 public:
  AcpiTableFileDriver();
  AcpiTableFileDriver(const AcpiTableFileDriver&) = delete;
  AcpiTableFileDriver& operator=(const AcpiTableFileDriver&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  // EFI_NOT_FOUND when no volume holds the file or it has no raw section;
  // otherwise the first failure of InstallAcpiTable, or EFI_SUCCESS.
  static EFI_STATUS InstallTables(const EFI_GUID& file);

 private:
  EFI_HANDLE handle_ = nullptr;
  ACPI_TABLE_FILE_PROTOCOL protocol_{};
};

}  // namespace emulator
