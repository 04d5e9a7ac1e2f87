// Giving one device the first place in the legacy BIOS's boot order.
#pragma once

#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

// Finds the vendor boot-order table, adds the BBS entries of USB
// mass-storage devices, and writes the BBS priorities and the vendor table
// for a boot of the device at `DevicePath`, with the legacy region unlocked
// for the time of the writes. EFI_NOT_FOUND without the table or when no
// BBS entry has the path; a failing unlock or GetBbsInfo is returned.
EFI_STATUS SetLegacyBootPriorities(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios, const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

}  // namespace bootmanager
