// Finding the handle behind a device path and reading what the providers and
// the device-class tests ask of it.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// True when LocateDevicePath of `protocol` consumes the whole path: the
// device itself carries the protocol. *handle (when given) receives it.
bool LocateWholePath(const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle);
// True when LocateDevicePath of `protocol` finds a handle along the path.
bool LocateAlongPath(const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle);
// The interface of `protocol` on `handle` (OpenProtocol, GET_PROTOCOL); null when absent.
VOID* OpenProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol);
// True when OpenProtocol with TEST_PROTOCOL succeeds.
bool HandleHasProtocol(EFI_HANDLE handle, const EFI_GUID* protocol);
// The class codes of the PCI device found along the path: configuration
// bytes 0x0B (base class) and 0x0A (sub-class), and its handle when given.
bool PciClassAlongPath(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8* baseClass, UINT8* subClass, EFI_HANDLE* handle);
// True for null, malformed and end-only paths: nothing to look at.
bool IsEmptyDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path);

}  // namespace bootmanager
