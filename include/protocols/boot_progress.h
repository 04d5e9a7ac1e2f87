// BOOT_PROGRESS_PROTOCOL: a progress indicator of the boot. Update draws the
// position out of a full scale; it is called without a This pointer.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID BOOT_PROGRESS_PROTOCOL_GUID = {
    0x649C6C67, 0x3E40, 0x4C9D, {0xB4, 0xFA, 0x86, 0x93, 0xA9, 0x23, 0x7D, 0xED}};

typedef EFI_STATUS(EFIAPI* BOOT_PROGRESS_UPDATE)(UINT64 Position, UINT64 FullScale, UINT64 Extra);

struct BOOT_PROGRESS_PROTOCOL {
  UINT64 Revision;
  BOOT_PROGRESS_UPDATE Update;
};
static_assert(sizeof(BOOT_PROGRESS_PROTOCOL) == 16);
