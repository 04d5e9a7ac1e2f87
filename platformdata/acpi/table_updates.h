// The changes made to the MADT, FADT, DSDT and HPET while the platform's
// ACPI support installs them. Each works inside the table's own length.
#pragma once

#include "acpi/table_bytes.h"
#include "uefi/framework/mp_services.h"

namespace platformdata {

// Fills the processor local APIC entries from the MP services (null: the
// entries are left as they are).
void UpdateMadt(TableBytes madt, FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* mp);
// Clears the feature flags setup turned off and sets the preferred profile.
void UpdateFadt(TableBytes fadt);
// Moves the HPET base by the chipset's address-select setting.
void UpdateHpet(TableBytes hpet);
// Points the GNVS operation region at the area and hides the objects that
// setup and the processor turn off.
void PatchDsdt(TableBytes dsdt);

}  // namespace platformdata
