// Where the platform's legacy BIOS keeps its EFI_TO_COMPATIBILITY16_BOOT_TABLE
// and its 16-bit initialisation entry. Every CSM keeps them its own way; this
// is the one place that knows how the platform's CSM does.
#pragma once

#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

struct CSM_BOOT_INFORMATION {
  UINT32 BootTable;      // linear address of the boot table, inside the legacy region
  UINT32 SmmTableField;  // linear address of the boot table's 32-bit SMM table pointer
  UINT16 EntrySegment;   // the 16-bit initialisation entry
  UINT16 EntryOffset;
};

// EFI_NOT_FOUND when the boot table the CSM names does not lie, with its SMM
// table field, inside the legacy region 0xE0000-0xFFFFF.
EFI_STATUS GetCsmBootInformation(const EFI_LEGACY_BIOS_PROTOCOL* LegacyBios, CSM_BOOT_INFORMATION* Info);

}  // namespace bootmanager
