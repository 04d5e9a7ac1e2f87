// ACPI_TABLE_FILE_PROTOCOL: provided by the platform's ACPI driver; installs
// the ACPI tables held in a firmware file, each table one raw section of it.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID ACPI_TABLE_FILE_PROTOCOL_GUID = {
    0x93F16D09, 0xB893, 0x45BC, {0xBD, 0x5A, 0xD8, 0x81, 0x07, 0x07, 0x80, 0x9B}};

// The firmware file that holds the board's ACPI tables.
inline constexpr EFI_GUID ACPI_TABLE_STORAGE_FILE_GUID = {
    0x7E374E25, 0x8E01, 0x4FEE, {0x87, 0xF2, 0x39, 0x0C, 0x23, 0xC6, 0x06, 0xCD}};

struct ACPI_TABLE_FILE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* ACPI_TABLE_FILE_INSTALL_TABLES)(ACPI_TABLE_FILE_PROTOCOL* This, const EFI_GUID* FileName);

struct ACPI_TABLE_FILE_PROTOCOL {
  ACPI_TABLE_FILE_INSTALL_TABLES InstallTables;
};
