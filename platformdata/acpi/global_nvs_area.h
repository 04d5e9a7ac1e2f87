// The GNVS area: ACPI NVS memory from which the platform's ACPI code reads
// its run-time settings, built on the first ACPI table notification and
// published through GLOBAL_NVS_AREA_PROTOCOL.
#pragma once

#include "protocols/global_nvs_area.h"
#include "protocols/setup_variables.h"
#include "uefi/uefi.h"

namespace platformdata {

// The driver's copy of "Setup"; zero until the area is built.
extern UINT8 mSetup[SETUP_VARIABLE_SIZE];
// The area, null until it is built.
extern UINT8* mGlobalNvsArea;
// Set at load; cleared once BuildGlobalNvsArea succeeded. While it is set,
// every ACPI table notification tries to build the area again.
extern BOOLEAN mGlobalNvsAreaPending;

// Reads "Setup" and the hardware, allocates and fills the area, arms the
// hand-over refresh and installs the protocol. On an error nothing of it
// stays allocated or armed, so a later call can try again.
EFI_STATUS BuildGlobalNvsArea();

// Rewrites the two fields the operating system needs as they are at hand-over.
VOID EFIAPI RefreshHandOverFields(EFI_EVENT Event, VOID* Context);

// A byte of the area; 0 while it does not exist.
UINT8 GlobalNvsByte(UINTN offset);

}  // namespace platformdata
