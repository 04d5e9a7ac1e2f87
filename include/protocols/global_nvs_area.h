// GLOBAL_NVS_AREA_PROTOCOL: publishes the address of the GNVS area, the
// ACPI NVS memory from which the platform's ACPI code reads its settings.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID GLOBAL_NVS_AREA_PROTOCOL_GUID = {
    0x074E1E48, 0x8132, 0x47A1, {0x8C, 0x2C, 0x3F, 0x14, 0xAD, 0x9A, 0x66, 0xDC}};

// The area's size; its layout is shared with the platform's ACPI code.
constexpr UINTN GLOBAL_NVS_AREA_SIZE = 0x1C8;

struct GLOBAL_NVS_AREA_PROTOCOL {
  VOID* Area;
};

// A platform protocol that must be present before the area is built; its
// interface is not used.
inline constexpr EFI_GUID GLOBAL_NVS_PREREQUISITE_PROTOCOL_GUID = {
    0x470E1529, 0xB79E, 0x4E32, {0xA0, 0xFE, 0x6A, 0x15, 0x6D, 0x29, 0xF9, 0xB2}};
