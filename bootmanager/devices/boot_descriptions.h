// The texts that boot menus show for the devices the providers find. Every
// builder takes the device's whole path and returns a new pool string that
// the caller frees, or null when it finds nothing.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Characters of the ATA IDENTIFY model field.
constexpr UINTN kAtaModelLength = 40;
// Offset of the model field in the IDENTIFY data.
constexpr UINTN kAtaModelOffset = 54;

// The model field (40 bytes, two characters per 16-bit word, first character
// in the high byte) as text; stops at a zero byte. Null without pool.
CHAR16* AtaModelToString(const UINT8* Model);

CHAR16* DescribeAtaDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
CHAR16* DescribeUsbDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
CHAR16* DescribeIsaFloppy(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
CHAR16* DescribeBevDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
CHAR16* DescribeNetworkDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

}  // namespace bootmanager
