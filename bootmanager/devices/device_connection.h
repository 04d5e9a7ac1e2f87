// Connecting the controllers of the board's device-path lists.
#pragma once

#include "tables/connect_lists.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Connects every PCI root bridge once (non-recursively), so that every PCI
// device gets its PCI I/O handle.
EFI_STATUS ConnectAllPciDevices();
// Adds the drivers that carry the preferred-driver protocol to the list
// handed to every ConnectController.
EFI_STATUS AddPreferredDrivers();
// Connects the devices along `DevicePath`; *Handle receives the deepest
// device that exists on it and *Remaining the rest of the path.
EFI_STATUS ConnectDevicePath(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle,
                             EFI_DEVICE_PATH_PROTOCOL** Remaining);
// Connects every path of `List`. Always EFI_SUCCESS.
EFI_STATUS ConnectDevicePathList(const CONNECT_LIST_ENTRY* List);

}  // namespace bootmanager
