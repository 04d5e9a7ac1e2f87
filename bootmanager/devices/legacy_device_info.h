// The legacy BIOS's view of a device: its BBS table entry, found through the
// table of device paths the platform keeps beside the BBS table.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// BBS device types.
constexpr UINT16 kBbsTypeFloppy = 1;
constexpr UINT16 kBbsTypeHardDisk = 2;
constexpr UINT16 kBbsTypeCdRom = 3;
constexpr UINT16 kBbsTypeBev = 0x80;
constexpr UINT8 kBbsClassMassStorage = 1;

struct LEGACY_DEVICE_INFO {
  UINT8 Class;
  UINT8 SubClass;
  UINT16 DeviceType;
  CHAR8* Description;  // pool, at most 32 characters; the caller frees it
};

// The BBS entry whose device path equals `DevicePath` (FindBbsEntryForDevicePath).
EFI_STATUS GetLegacyDeviceInfo(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, LEGACY_DEVICE_INFO* Info);
// GetLegacyDeviceInfo without the description, for the device filters.
bool HasLegacyEntry(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, LEGACY_DEVICE_INFO* Info);
// The description as a new CHAR16 pool string; null on failure.
CHAR16* LegacyDescriptionOf(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

}  // namespace bootmanager
