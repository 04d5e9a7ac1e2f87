// The Framework MP services protocol, answered from the firmware's PI MP
// services: processor count and contexts (APIC id, enabled, BSP, health,
// location), and the AP start, BSP switch, enable and who-am-I calls passed
// through. There is no PI counterpart of SendIPI.
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

// EFI_NOT_FOUND when the firmware has no PI MP services.
EFI_STATUS InstallFrameworkMpServices();

}  // namespace ovmfplatform
