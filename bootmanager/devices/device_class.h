// Which device class a concrete device path belongs to, and so which
// provider serves it.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

constexpr UINTN kDeviceClassCount = 9;
constexpr UINTN kNoDeviceClass = 0xFF;

// Runs the class tests in table order; the first that holds gives *Index
// and TRUE. FALSE with *Index 0xFF when none holds (or for a null path).
BOOLEAN MatchDeviceClass(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINTN* Index);
// The provider GUID of class `Index`; EFI_INVALID_PARAMETER for a null out
// or an index of kDeviceClassCount or more.
EFI_STATUS GetDeviceClassProviderGuid(UINTN Index, const EFI_GUID** Guid);
// The class GUID of a path: the ProviderGuid inside the caller's path for a
// BootOptionProtocol node, else that of its class; EFI_UNSUPPORTED with
// UNKNOWN_DEVICE_CLASS_GUID when it has none.
EFI_STATUS GetDeviceClassGuid(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_GUID** Guid);

}  // namespace bootmanager
