// The device filters of the providers: which candidate paths belong to a
// provider's class.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Protocol that marks an SD host controller on its PCI handle.
inline constexpr EFI_GUID SD_HOST_CONTROLLER_PROTOCOL_GUID = {
    0x80CC5BB0, 0x90C3, 0x4D4D, {0xB7, 0x8C, 0xF1, 0x19, 0x58, 0x97, 0x18, 0x37}};

BOOLEAN IsAtaHardDisk(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// MediaPresent (optional) receives whether a medium is in the drive.
BOOLEAN IsAtapiCd(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BOOLEAN* MediaPresent);
BOOLEAN IsNetworkBootDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
BOOLEAN IsSdCard(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
BOOLEAN IsIsaFloppy(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// True when the last node is a BBS node of the given device type (low byte).
BOOLEAN IsBbsNodeOfType(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8 DeviceType);
// The path has a legacy BBS entry of class mass storage and one of the two
// device types.
bool HasMassStorageEntry(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 DeviceType, UINT16 OtherDeviceType);
// A PCI network controller along the path (base class 2) with a legacy BBS
// entry, which its option ROM gave it.
bool IsLegacyNetworkCard(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// A network device with a UEFI stack: Simple Network along the path and a
// Load File protocol on the device itself.
bool IsUefiNetworkBootDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

}  // namespace bootmanager
