// The texts of EFI_STATUS values.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// "Success", the texts of the error codes 1 to 0x18 and of the warnings 1 to
// 4; null for any other value.
const CHAR8* StatusText(EFI_STATUS status);

}  // namespace bootmanager
