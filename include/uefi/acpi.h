// ACPI table definitions shared by the drivers and the emulated ACPI support:
// the common description header and the signatures of the tables this
// project touches.
#pragma once

#include "uefi/base_types.h"

// The header every ACPI system description table starts with (36 bytes).
#pragma pack(push, 1)
struct EFI_ACPI_DESCRIPTION_HEADER {
  UINT32 Signature;
  UINT32 Length;  // of the whole table, header included
  UINT8 Revision;
  UINT8 Checksum;  // makes the bytes of the whole table sum to zero
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
};
#pragma pack(pop)
static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36);

constexpr UINT32 AcpiSignature(char a, char b, char c, char d) {
  return static_cast<UINT32>(static_cast<UINT8>(a)) | (static_cast<UINT32>(static_cast<UINT8>(b)) << 8) |
         (static_cast<UINT32>(static_cast<UINT8>(c)) << 16) | (static_cast<UINT32>(static_cast<UINT8>(d)) << 24);
}

constexpr UINT32 EFI_ACPI_MADT_SIGNATURE = AcpiSignature('A', 'P', 'I', 'C');
constexpr UINT32 EFI_ACPI_FADT_SIGNATURE = AcpiSignature('F', 'A', 'C', 'P');
constexpr UINT32 EFI_ACPI_DSDT_SIGNATURE = AcpiSignature('D', 'S', 'D', 'T');
constexpr UINT32 EFI_ACPI_HPET_SIGNATURE = AcpiSignature('H', 'P', 'E', 'T');
constexpr UINT32 EFI_ACPI_SSDT_SIGNATURE = AcpiSignature('S', 'S', 'D', 'T');
constexpr UINT32 EFI_ACPI_FACS_SIGNATURE = AcpiSignature('F', 'A', 'C', 'S');

// MADT: interrupt controller structures follow the 44-byte table start
// (header, local APIC address, flags); each starts with a type and a length.
constexpr UINTN EFI_ACPI_MADT_ENTRIES_OFFSET = 44;
constexpr UINT8 EFI_ACPI_MADT_PROCESSOR_LOCAL_APIC = 0;
constexpr UINT32 EFI_ACPI_MADT_LOCAL_APIC_ENABLED = 1;

// FADT: the preferred power-management profile byte and the feature flags.
constexpr UINTN EFI_ACPI_FADT_PREFERRED_PM_PROFILE_OFFSET = 45;
constexpr UINTN EFI_ACPI_FADT_FLAGS_OFFSET = 112;
constexpr UINT8 EFI_ACPI_PM_PROFILE_MOBILE = 2;

// HPET: the 64-bit address of the event timer block's generic address structure.
constexpr UINTN EFI_ACPI_HPET_BASE_ADDRESS_OFFSET = 44;
