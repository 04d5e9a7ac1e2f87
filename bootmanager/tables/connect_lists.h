// Board lists of device paths to connect and to match, as device-path texts.
// Each entry is two 64-bit slots; a list has no count and ends at its first
// empty entry.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// One path to connect; a list ends at the first entry whose text is null.
struct CONNECT_LIST_ENTRY {
  const CHAR16* DevicePathText;
  UINT8 Recursive;  // 1: once the whole path is connected, connect its last controller recursively
};
static_assert(sizeof(CONNECT_LIST_ENTRY) == 16);

// Devices below a controller whose last node equals a node; a list ends at
// the first entry whose two texts are both null.
struct MATCH_LIST_ENTRY {
  const CHAR16* PrefixText;  // the controller's path; null: anywhere
  const CHAR16* NodeText;    // the found device's last node; null: any last node
};
static_assert(sizeof(MATCH_LIST_ENTRY) == 16);

// PCI devices below a bridge or controller whose class codes are selected
// for their legacy option ROM; a list ends at the first null prefix.
struct PCI_CLASS_ROM_ENTRY {
  const CHAR16* PrefixText;
  UINT8 BaseClass;  // 0xFF: any
  UINT8 SubClass;   // 0xFF: any
};
static_assert(sizeof(PCI_CLASS_ROM_ENTRY) == 16);

// The SATA controllers, connected without recursion after the hotkey window.
extern const CONNECT_LIST_ENTRY SataConnectList[];
// The USB host controllers and the devices behind the PCIe root ports.
extern const CONNECT_LIST_ENTRY UsbAndRootPortConnectList[];
// The USB controller and root port that a console keyboard may sit behind.
extern const CONNECT_LIST_ENTRY ConsoleUsbConnectList[];
// The SATA controllers searched for a hard-drive partition of a short path.
extern const CONNECT_LIST_ENTRY HardDriveConnectList[];
// The USB hosts searched for a USB class or WWID short path.
extern const CONNECT_LIST_ENTRY UsbHostConnectList[];
// The root ports and bridges connected as the default devices.
extern const CONNECT_LIST_ENTRY RootPortConnectList[];

}  // namespace bootmanager
