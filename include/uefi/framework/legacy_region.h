// The Framework legacy region protocol: read and write decoding of the
// shadow memory between 0xC0000 and 0xFFFFF.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID EFI_LEGACY_REGION_PROTOCOL_GUID = {
    0x0FC9013A, 0x0568, 0x4BA9, {0x9B, 0x7E, 0xC9, 0xC3, 0x90, 0xA6, 0x60, 0x9B}};

struct EFI_LEGACY_REGION_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_LEGACY_REGION_DECODE)(EFI_LEGACY_REGION_PROTOCOL* This, UINT32 Start, UINT32 Length,
                                                     BOOLEAN* On);
// Lock makes the range read-only; UnLock makes it writable. Granularity
// receives the size of the blocks the chipset switches.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_REGION_LOCK)(EFI_LEGACY_REGION_PROTOCOL* This, UINT32 Start, UINT32 Length,
                                                   UINT32* Granularity);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_REGION_BOOT_LOCK)(EFI_LEGACY_REGION_PROTOCOL* This, UINT32 Start,
                                                        UINT32 Length, UINT32* Granularity);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_REGION_UNLOCK)(EFI_LEGACY_REGION_PROTOCOL* This, UINT32 Start, UINT32 Length,
                                                     UINT32* Granularity);

struct EFI_LEGACY_REGION_PROTOCOL {
  EFI_LEGACY_REGION_DECODE Decode;
  EFI_LEGACY_REGION_LOCK Lock;
  EFI_LEGACY_REGION_BOOT_LOCK BootLock;
  EFI_LEGACY_REGION_UNLOCK UnLock;
};
