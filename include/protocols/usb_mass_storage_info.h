// USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL: what the platform's USB
// mass-storage driver keeps about a device, published on the device's
// Block I/O handle beside Block I/O: the SCSI peripheral device type its
// INQUIRY reported, the USB interface sub-class it was bound by, whether it
// is a CD-ROM device, and its name (the device's manufacturer and product
// strings). The driver owns the name for as long as the protocol is
// installed.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL_GUID = {
    0x7C49DA6A, 0x20A8, 0x4FDD, {0xB8, 0x5F, 0x93, 0xDB, 0x0E, 0x42, 0xC6, 0xB8}};

// Interface sub-classes of the mass-storage class.
constexpr UINT8 USB_MASS_STORE_UFI = 0x04;
constexpr UINT8 USB_MASS_STORE_8070I = 0x05;
constexpr UINT8 USB_MASS_STORE_SCSI = 0x06;

struct USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL {
  UINT8 PeripheralDeviceType;  // 0 direct access, 5 CD/DVD
  UINT8 InterfaceSubClass;
  UINT8 CdRom;  // non-zero for a CD-ROM device
  UINT8 Reserved;
  const CHAR16* DeviceName;  // zero-terminated; empty when the device has no strings
};
