#include "acpi/configuration_variables.h"
#include "acpi/table_updates.h"
#include "hardware_access.h"
#include "protocols/setup_variables.h"
#include "uefi/acpi.h"

namespace platformdata {
namespace {

// The chipset register window's base: configuration offset 0xF0 of the LPC
// bridge (bus 0, device 0x1F, function 0); bit 0 is its enable.
UINT64 ChipsetWindowBase() { return PciExpressRead32(0, 0x1F, 0, 0xF0) & ~UINT32{1}; }

// The HPET address-select register of that window; its low two bits pick
// one of four 4 KiB blocks.
constexpr UINT64 kHpetConfiguration = 0x3404;

}  // namespace

void UpdateHpet(TableBytes hpet) {
  const ConfigurationVariable pchPpi(PCH_PPI_SETUP_VARIABLE_NAME, PCH_PPI_SETUP_VARIABLE_GUID, 0x19,
                                     PchPpiSetupDefaults());
  if (pchPpi.Byte(0x18) == 0) return;
  UINT64 base = 0;
  if (!hpet.Read64(EFI_ACPI_HPET_BASE_ADDRESS_OFFSET, &base)) return;
  const UINT64 select = MmioRead32(ChipsetWindowBase() + kHpetConfiguration) & 3;
  hpet.Write64(EFI_ACPI_HPET_BASE_ADDRESS_OFFSET, base + (select << 12));
}

}  // namespace platformdata
