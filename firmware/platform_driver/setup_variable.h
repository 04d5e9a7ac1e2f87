// The platform's "Setup" configuration variable, which the platform data
// driver needs before it builds its ACPI data. OVMF has no setup program of
// this platform, so when the variable is absent a volatile one of all zero
// bytes (every optional feature off) stands in for it; one that exists is
// left as it is.
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

EFI_STATUS ProvideSetupVariable();

}  // namespace ovmfplatform
