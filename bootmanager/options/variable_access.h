// Every UEFI variable the boot manager reads or writes goes through these
// five operations over GetVariable and SetVariable. Buffers handed out are
// EfiBootServicesData pool that the caller gives back with ReleasePool.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Reads a variable of any size into a new buffer. Every out argument may be
// null and each present one starts zeroed (attributes 0, size 0, data null).
// Returns the GetVariable status: EFI_NOT_FOUND for a missing variable,
// EFI_SUCCESS with nothing handed out for a variable of size 0, or the
// status of the read into the buffer, EFI_OUT_OF_RESOURCES without pool. Only
// a successful read fills the out arguments; without a data out the value
// is read and released (an existence test).
EFI_STATUS ReadVariable(const CHAR16* name, const EFI_GUID* vendorGuid, UINT32* attributes, UINTN* size,
                        VOID** data);
// ReadVariable under the EFI global-variable GUID.
EFI_STATUS ReadGlobalVariable(const CHAR16* name, UINT32* attributes, UINTN* size, VOID** data);

// A new zeroed buffer holding the variable's value, or null with *size 0 for
// a missing (or empty) variable. Null with *size untouched when out of pool.
// A variable that cannot be read into its buffer reads as empty: the zeroed
// buffer is returned and *size is 0. `size` may be null.
VOID* ReadVariableBuffer(const CHAR16* name, const EFI_GUID* vendorGuid, UINTN* size);

// SetVariable with the arguments as given; its status unchanged. A size of 0
// with null data deletes the variable.
EFI_STATUS WriteVariable(const CHAR16* name, const EFI_GUID* vendorGuid, UINT32 attributes, UINTN size,
                         const VOID* data);
// WriteVariable under the EFI global-variable GUID.
EFI_STATUS WriteGlobalVariable(const CHAR16* name, UINT32 attributes, UINTN size, const VOID* data);

}  // namespace bootmanager
