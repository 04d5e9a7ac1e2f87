// Lookups in the HOB list that the PEI phase hands to DXE.
//
// A HOB list has no size of its own: it ends at the end-of-list HOB. A HOB
// whose length is below its 8-byte header would never advance a walk, so it
// ends the walk as the end-of-list HOB does.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// The first HOB of `type` from `hob` on (`hob` itself included). When the
// list ends first, the starting HOB is returned: callers check the type of
// the result. Null for null.
VOID* NextHobOfType(UINT16 type, VOID* hob);

// From *cursor on, finds the next GUID-extension HOB named `guid`, stores the
// address and size of its data (the bytes after its 24-byte header) and
// moves *cursor just past it. EFI_NOT_FOUND at the end of the list (or with
// no list), the cursor then unchanged; EFI_INVALID_PARAMETER for a null
// cursor, GUID or data out. `size` may be null. A GUID-extension HOB too
// short for its header is stepped over.
EFI_STATUS NextGuidHob(VOID** cursor, const EFI_GUID* guid, VOID** data, UINTN* size);

// The boot mode of a hand-off (PHIT) HOB; EFI_NOT_FOUND for any other HOB
// (or null, or a hand-off HOB too short to hold the mode),
// EFI_INVALID_PARAMETER for a null mode out.
EFI_STATUS BootModeFromHandoffHob(const VOID* hob, UINT32* mode);

}  // namespace bootmanager
