// New handles that carry nothing but a device path of their own, for
// publishing data (HII package lists) that belongs to no device.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Installs, on a new handle, a hardware vendor device path whose vendor data
// starts with the low 32 bits of the monotonic count, so that every call
// gives a different path. *handle must start null. EFI_OUT_OF_RESOURCES when
// the path cannot be allocated, else the status of the install (the path is
// freed when the install fails).
EFI_STATUS CreateUniqueVendorHandle(EFI_HANDLE* handle);

}  // namespace bootmanager
