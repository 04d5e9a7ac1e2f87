// What kind of boot device a path leads to, and what a block device holds.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

constexpr UINT16 BOOT_DEVICE_TYPE_ACPI_FLOPPY = 0x0201;
constexpr UINT16 BOOT_DEVICE_TYPE_ATA = 0x0301;  // ATAPI or SATA
constexpr UINT16 BOOT_DEVICE_TYPE_SCSI = 0x0302;
constexpr UINT16 BOOT_DEVICE_TYPE_USB = 0x0305;
constexpr UINT16 BOOT_DEVICE_TYPE_OTHER_MESSAGING = 0x03FF;
constexpr UINT16 BOOT_DEVICE_TYPE_HARD_DRIVE = 0x0401;
constexpr UINT16 BOOT_DEVICE_TYPE_CDROM = 0x0402;
constexpr UINT16 BOOT_DEVICE_TYPE_BBS = 0x0501;
constexpr UINT16 BOOT_DEVICE_TYPE_NONE = 0xFFFF;

constexpr UINT8 USB_BLOCK_DEVICE_FLOPPY = 1;
constexpr UINT8 USB_BLOCK_DEVICE_HARD_DISK = 2;
constexpr UINT8 USB_BLOCK_DEVICE_CD_DVD = 3;

// The boot device type of the path's nodes; BOOT_DEVICE_TYPE_NONE for a
// null or malformed path and for one without a typed node.
UINT16 GetBootDeviceType(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// The kind of the USB mass-storage device at the end of the path (floppy,
// hard disk, CD/DVD); EFI_NOT_FOUND unless the path is a USB device whose
// whole path carries Block I/O.
EFI_STATUS GetUsbBlockDeviceKind(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8* Kind);
// True when GetUsbBlockDeviceKind succeeds with `Kind`.
bool IsUsbBlockDeviceOfKind(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8 Kind);
// The SCSI peripheral device type (0x05 for a CD/DVD drive) and the USB
// interface sub-class that the USB mass-storage driver publishes for the
// device `handle`; 0xFF when it publishes none.
UINT8 PeripheralDeviceType(EFI_HANDLE handle);
UINT8 UsbInterfaceSubClass(EFI_HANDLE handle);
// Whether the block device at the end of the path has removable media;
// *MediaPresent (when given) tells whether a medium is in, after letting a
// removable drive notice a changed medium.
BOOLEAN ProbeRemovableMedia(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BOOLEAN* MediaPresent);

}  // namespace bootmanager
