// The two attribute sets the boot manager writes its variables with.
#pragma once

#include "uefi/runtime_services.h"

namespace bootmanager {

// 7: kept across resets, readable by boot services and the running system.
constexpr UINT32 kNonVolatileVariable =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// 6: lost at reset.
constexpr UINT32 kVolatileVariable = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

}  // namespace bootmanager
