// Connecting controllers: one device path (with the preferred drivers and a
// retry through the DXE dispatcher), the board's lists of paths, all PCI
// root bridges and all handles, and the child handles of a controller.
#pragma once

#include "tables/connect_lists.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Null-terminated array of driver image handles handed to every
// ConnectController of this module; null while there are none. Only grows.
extern EFI_HANDLE* PreferredDriverList;

// ConnectController with the preferred drivers; while it fails, dispatches
// pending DXE drivers and tries again. EFI_NOT_FOUND once nothing more can be
// dispatched. A remaining path that is only an end node is passed as null.
EFI_STATUS ConnectControllerWithDispatch(EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                         BOOLEAN Recursive);
// Connects every PCI root bridge (non-recursively) towards `RemainingDevicePath`,
// so that the PCI bus driver creates just the devices on it. EFI_NOT_FOUND
// without root bridges; else the status of the last connect.
EFI_STATUS ConnectRootBridgesTo(EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Connects every controller along the path; *Handle gets the handle that
// carries the deepest node reached. With RecursiveAtEnd, the last controller
// is connected recursively once the whole path exists. EFI_NOT_FOUND when no
// handle carries the path's start.
EFI_STATUS ConnectDevicePathEx(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle, BOOLEAN RecursiveAtEnd);
// ConnectDevicePathEx without recursion; *RemainingDevicePath (when given)
// receives the part of the path that no handle carries yet (within DevicePath).
EFI_STATUS ConnectDevicePath(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle,
                             EFI_DEVICE_PATH_PROTOCOL** RemainingDevicePath);
// ConnectDevicePath; EFI_NOT_FOUND unless the whole path was consumed.
EFI_STATUS ConnectDevicePathFully(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle);

// Connects every PCI root bridge once (non-recursively), so that every PCI
// device gets its PCI I/O handle. Later calls return EFI_SUCCESS; while no
// root bridge exists it returns EFI_NOT_FOUND and runs again next time.
EFI_STATUS ConnectAllPciDevices();
// Connects every handle recursively, with hotkey polls and progress reports,
// and repeats while the DXE dispatcher still starts drivers.
EFI_STATUS ConnectAllHandles();
// Connects every path of `List` whose text converts; entries that fail are
// skipped. Always EFI_SUCCESS.
EFI_STATUS ConnectDevicePathList(const CONNECT_LIST_ENTRY* List);
// Converts one entry's text and connects the path as ConnectDevicePathList
// does, reporting the connect step first when ReportStep is set. False when
// the text does not convert.
bool ConnectListEntry(const CONNECT_LIST_ENTRY* Entry, bool ReportStep);
// ConnectDevicePathList (RootPortConnectList).
EFI_STATUS ConnectRootPorts();
// Adds the drivers that carry the preferred-driver protocol to
// PreferredDriverList. EFI_NOT_FOUND when there are none.
EFI_STATUS AddPreferredDrivers();

// The handles whose device path has the controller's path as a strict
// prefix, in handle order, in a pool array the caller frees.
EFI_STATUS GetChildHandles(EFI_HANDLE Controller, UINTN* Count, EFI_HANDLE** Handles);

}  // namespace bootmanager
