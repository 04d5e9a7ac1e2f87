// Building an HII package list from separately compiled packages.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// `count` package arguments follow the GUID; each points to a 32-bit length
// that counts itself, followed by the package's bytes. Returns a zeroed pool
// buffer holding an HII package list: the GUID, its 32-bit total length, the
// packages' bytes in argument order and an end-of-list package header
// (length 4, type 0xDF). Null when out of pool, for a null GUID, when a
// package argument is null or its length is below 4, or when the total does
// not fit 32 bits.
VOID* BuildHiiPackageList(UINTN count, const EFI_GUID* packageListGuid, ...);

}  // namespace bootmanager
