// The end of the DXE phase, announced just before the first image from
// outside the firmware volumes is loaded.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

inline constexpr EFI_GUID EFI_END_OF_DXE_EVENT_GROUP_GUID = {
    0x02CE967A, 0xDD7E, 0x4FFC, {0x9E, 0xE7, 0x81, 0x0C, 0xF0, 0x47, 0x08, 0x80}};
inline constexpr EFI_GUID EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID = {
    0x60FF8964, 0xE906, 0x41D0, {0xAF, 0xED, 0xF2, 0x41, 0xE9, 0x74, 0xE0, 0x8E}};

// Signals the end-of-DXE event group and installs the DXE SMM ready-to-lock
// protocol, once per boot. Firmware that defers images from disks and
// option ROMs until then refuses them (LoadImage: EFI_ACCESS_DENIED) while
// neither has happened.
void SignalEndOfDxe();

}  // namespace bootmanager
