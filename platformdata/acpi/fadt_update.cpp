#include "acpi/global_nvs_area.h"
#include "acpi/table_updates.h"
#include "uefi/acpi.h"

namespace platformdata {
namespace {

constexpr UINT32 kFlagBit7 = 1u << 7;    // cleared when "Setup" byte 0x58 is 0
constexpr UINT32 kFlagBit15 = 1u << 15;  // cleared when "Setup" byte 0x5A is 0

}  // namespace

void UpdateFadt(TableBytes fadt) {
  UINT32 flags = 0;
  if (fadt.Read32(EFI_ACPI_FADT_FLAGS_OFFSET, &flags)) {
    if (mSetup[0x5A] == 0) flags &= ~kFlagBit15;
    if (mSetup[0x58] == 0) flags &= ~kFlagBit7;
    fadt.Write32(EFI_ACPI_FADT_FLAGS_OFFSET, flags);
  }
  fadt.Write8(EFI_ACPI_FADT_PREFERRED_PM_PROFILE_OFFSET, EFI_ACPI_PM_PROFILE_MOBILE);
}

}  // namespace platformdata
