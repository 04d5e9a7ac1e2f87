// BOOT_DEVICE_ACCESS_PROTOCOL: a platform driver's switch that opens the
// boot devices to the boot path (for example a storage controller kept
// locked while not booting). The interface is a table of pointer-sized
// members counted from 0; the boot manager calls members 8 and 9, the
// others belong to the platform.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID BOOT_DEVICE_ACCESS_PROTOCOL_GUID = {
    0xC7E07E07, 0xFD36, 0x4DA6, {0x8E, 0xC0, 0x89, 0x54, 0x52, 0x1F, 0x04, 0xDB}};

struct BOOT_DEVICE_ACCESS_PROTOCOL;

typedef EFI_STATUS(EFIAPI* BOOT_DEVICE_ACCESS_SET_BOOT_DEVICE_MODE)(BOOT_DEVICE_ACCESS_PROTOCOL* This, BOOLEAN On);
typedef EFI_STATUS(EFIAPI* BOOT_DEVICE_ACCESS_APPLY_BOOT_DEVICE_MODE)(BOOT_DEVICE_ACCESS_PROTOCOL* This);

struct BOOT_DEVICE_ACCESS_PROTOCOL {
  VOID* PlatformMembers[8];  // members 0-7, not called by the boot manager
  BOOT_DEVICE_ACCESS_SET_BOOT_DEVICE_MODE SetBootDeviceMode;      // member 8
  BOOT_DEVICE_ACCESS_APPLY_BOOT_DEVICE_MODE ApplyBootDeviceMode;  // member 9
};
static_assert(sizeof(BOOT_DEVICE_ACCESS_PROTOCOL) == 80);
