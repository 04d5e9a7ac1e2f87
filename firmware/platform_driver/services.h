// The service tables this driver was started with.
#pragma once

#include "uefi/uefi.h"

namespace ovmfplatform {

extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

}  // namespace ovmfplatform
