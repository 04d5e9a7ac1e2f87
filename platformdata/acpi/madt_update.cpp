#include "acpi/global_nvs_area.h"
#include "acpi/table_updates.h"
#include "uefi/acpi.h"

namespace platformdata {
namespace {

// A processor local APIC structure: type, length, processor id, APIC id, flags.
constexpr UINTN kLocalApicSize = 8;
constexpr UINTN kLocalApicIdOffset = 3;
constexpr UINTN kLocalApicFlagsOffset = 4;
constexpr UINTN kEntryHeaderSize = 2;

}  // namespace

void UpdateMadt(TableBytes madt, FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* mp) {
  // Without a processor count and with the setup option off, the table stays as shipped.
  if (GlobalNvsByte(0x29) == 0 && mSetup[0x67] == 0) return;
  if (mp == nullptr) return;

  UINTN processor = 0;
  UINTN offset = EFI_ACPI_MADT_ENTRIES_OFFSET;
  for (;;) {
    UINT8 type = 0;
    UINT8 length = 0;
    if (!madt.Read8(offset, &type) || !madt.Read8(offset + 1, &length)) break;
    // An entry shorter than its own header would never advance the walk, and
    // one that runs past the table would be written outside it.
    if (length < kEntryHeaderSize || !madt.Fits(offset, length)) break;
    if (type == EFI_ACPI_MADT_PROCESSOR_LOCAL_APIC) {
      if (length >= kLocalApicSize) {
        madt.Write32(offset + kLocalApicFlagsOffset, 0);
        madt.Write8(offset + kLocalApicIdOffset, 0);
        EFI_MP_PROC_CONTEXT context = {};
        UINTN size = sizeof context;
        if (!EFI_ERROR(mp->GetProcessorContext(mp, processor, &size, &context))) {
          madt.Write8(offset + kLocalApicIdOffset, static_cast<UINT8>(context.ApicID));
          if (context.Enabled) madt.Write32(offset + kLocalApicFlagsOffset, EFI_ACPI_MADT_LOCAL_APIC_ENABLED);
        }
      }
      ++processor;
    }
    offset += length;
  }
}

}  // namespace platformdata
