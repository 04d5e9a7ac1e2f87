// Builders of the service tables that the platform hands out (internal to the core).
#pragma once

#include "uefi/uefi.h"

namespace emulator {

void FillBootServices(EFI_BOOT_SERVICES* table);
void FillDxeServices(DXE_SERVICES* table);
// The built-in runtime services: EFI_UNSUPPORTED everywhere, ResetSystem ends the boot.
EFI_RUNTIME_SERVICES* DefaultRuntimeServices();

}  // namespace emulator
