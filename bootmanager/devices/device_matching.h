// Finding the devices below a controller whose last node fits a pattern, and
// expanding the short forms that boot paths may take into full paths.
#pragma once

#include "tables/connect_lists.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Picks the path to collect from one handle: the handle's device path, or
// null to leave the handle out.
using HandlePathPicker = EFI_DEVICE_PATH_PROTOCOL* (*)(EFI_HANDLE Handle, const VOID* Context);
// Packed list (*Paths, *Count), in handle order, of the paths that `Pick`
// gives for the handles that carry `Protocol`; *Paths null and *Count 0 once
// the handles are located. EFI_NOT_FOUND when no handle carries the protocol
// or none gives a path; the status of a failed append (nothing handed out).
EFI_STATUS CollectHandlePaths(const EFI_GUID* Protocol, HandlePathPicker Pick, const VOID* Context,
                              EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count);

// Packed list (*Paths, *Count) of the device paths of every handle below
// the entry's prefix (strictly; no prefix: anywhere) whose last node matches
// the entry's node (none: any). EFI_NOT_FOUND when none. The caller frees *Paths.
EFI_STATUS FindDevicesUnderPrefix(const MATCH_LIST_ENTRY* Entry, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count);
// FindDevicesUnderPrefix for every entry of the list, results in list order.
EFI_STATUS FindDevicesByMatchList(const MATCH_LIST_ENTRY* List, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count);

// Expands a short-form path (BootOptionProtocol node, firmware-volume file,
// hard-drive partition, USB class or WWID) into a packed list of full paths the caller frees.
// EFI_NOT_FOUND when no expander applies or finds a device.
EFI_STATUS ExpandShortFormDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                     UINTN* Count);
// The expanded list when expansion works, else a copy of the path; null
// when out of pool.
EFI_DEVICE_PATH_PROTOCOL* ExpandOrDuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

// The single expanders; EFI_UNSUPPORTED for a path that does not begin with their node.
EFI_STATUS ExpandFvFileNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                            UINTN* Count);
EFI_STATUS ExpandHardDriveNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                               UINTN* Count);
EFI_STATUS ExpandUsbNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                         UINTN* Count);

}  // namespace bootmanager
