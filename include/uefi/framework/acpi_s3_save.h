// EFI_ACPI_S3_SAVE_PROTOCOL (Framework): saves what the S3 resume path needs.
#pragma once

#include "uefi/base_types.h"

// Saving takes two calls: GetLegacyMemorySize reports how much legacy memory the resume path
// needs, then S3Save receives the address of a block of that size which the caller has allocated.
inline constexpr EFI_GUID EFI_ACPI_S3_SAVE_PROTOCOL_GUID = {
    0x125F2DE1, 0xFB85, 0x440C, {0xA5, 0x4C, 0x4D, 0x99, 0x35, 0x8A, 0x8D, 0x38}};

struct EFI_ACPI_S3_SAVE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_ACPI_GET_LEGACY_MEMORY_SIZE)(EFI_ACPI_S3_SAVE_PROTOCOL* This, UINTN* Size);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_S3_SAVE)(EFI_ACPI_S3_SAVE_PROTOCOL* This, VOID* LegacyMemoryAddress);

struct EFI_ACPI_S3_SAVE_PROTOCOL {
  EFI_ACPI_GET_LEGACY_MEMORY_SIZE GetLegacyMemorySize;
  EFI_ACPI_S3_SAVE S3Save;
};
