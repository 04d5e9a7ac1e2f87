// BBS entries for USB mass-storage devices that the legacy BIOS has no entry
// of its own for, in fixed index ranges: floppy-class devices 200-201, hard
// disks 210-226, CD-ROMs 230-233.
#pragma once

#include "legacy/bbs_table.h"

namespace bootmanager {

inline constexpr UINT16 kUsbBbsLastIndex = 233;

// What the driver knows of one USB block device when it makes its entry.
struct USB_BBS_DEVICE {
  UINT16 DeviceType;  // BBS device type
  UINT8 Kind;         // BBS_USB_KIND_*
  UINT8 SubClass;     // USB interface sub-class
  UINT32 Bus, Device, Function;  // 0xFF each when unknown
};

// The first index of the device type's range whose entry is not a USB entry
// already; 0 when the range is full, has no room in the table or the type
// has no range.
UINT16 FreeUsbBbsIndex(const BbsTable& Bbs, UINT16 DeviceType);
// Fills the entry `Index` for the device; the USB port numbers of the
// device path `Path` go into bytes 62 to 68.
void FillUsbBbsEntry(const BbsTable& Bbs, UINT16 Index, const USB_BBS_DEVICE& Device, const ByteView& Path);

// Gives every USB mass-storage block device that no entry from index 200 on
// holds an entry of its own, and puts a copy of its device path into the
// platform's BBS device-path table `PathTable` (one slot per entry). Nothing
// is done unless the table reaches index 233.
void AddUsbBbsEntries(const BbsTable& Bbs, EFI_DEVICE_PATH_PROTOCOL** PathTable);
// Takes the paths that AddUsbBbsEntries put into `PathTable` out again and
// frees them, once the entries they belong to have been taken back.
void ForgetUsbBbsEntries(EFI_DEVICE_PATH_PROTOCOL** PathTable);

}  // namespace bootmanager
