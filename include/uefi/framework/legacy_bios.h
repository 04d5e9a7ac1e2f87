// The Framework legacy BIOS (CSM) protocol, as far as this system calls it,
// and the platform's table of device paths beside the BBS table.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"

inline constexpr EFI_GUID EFI_LEGACY_BIOS_PROTOCOL_GUID = {
    0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};
// Interface: an array of device-path pointers, one per BBS table entry
// (null for an entry without a path).
inline constexpr EFI_GUID BBS_DEVICE_PATH_TABLE_PROTOCOL_GUID = {
    0x621F60A2, 0xBBB4, 0x4FA6, {0xAF, 0x09, 0x36, 0x72, 0xBE, 0x53, 0x9A, 0x2A}};

// BBS table entries are 69-byte packed records; fields are read by offset.
inline constexpr UINTN BBS_TABLE_ENTRY_SIZE = 69;
inline constexpr UINTN BBS_CLASS_OFFSET = 14;
inline constexpr UINTN BBS_SUBCLASS_OFFSET = 15;
inline constexpr UINTN BBS_DEVICE_TYPE_OFFSET = 20;
inline constexpr UINTN BBS_DESCRIPTION_OFFSET_OFFSET = 28;
inline constexpr UINTN BBS_DESCRIPTION_SEGMENT_OFFSET = 30;

struct EFI_LEGACY_BIOS_PROTOCOL;
typedef VOID* EFI_LEGACY_BIOS_UNUSED_MEMBER;
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_GET_BBS_INFO)(EFI_LEGACY_BIOS_PROTOCOL* This, UINT16* HddCount,
                                                        VOID** HddInfo, UINT16* BbsCount, VOID** BbsTable);

struct EFI_LEGACY_BIOS_PROTOCOL {
  EFI_LEGACY_BIOS_UNUSED_MEMBER Int86;
  EFI_LEGACY_BIOS_UNUSED_MEMBER FarCall86;
  EFI_LEGACY_BIOS_UNUSED_MEMBER CheckPciRom;
  EFI_LEGACY_BIOS_UNUSED_MEMBER InstallPciRom;
  EFI_LEGACY_BIOS_UNUSED_MEMBER LegacyBoot;
  EFI_LEGACY_BIOS_UNUSED_MEMBER UpdateKeyboardLedStatus;
  EFI_LEGACY_BIOS_GET_BBS_INFO GetBbsInfo;
  EFI_LEGACY_BIOS_UNUSED_MEMBER ShadowAllLegacyOproms;
  EFI_LEGACY_BIOS_UNUSED_MEMBER PrepareToBootEfi;
  EFI_LEGACY_BIOS_UNUSED_MEMBER GetLegacyRegion;
  EFI_LEGACY_BIOS_UNUSED_MEMBER CopyLegacyRegion;
  EFI_LEGACY_BIOS_UNUSED_MEMBER BootUnconventionalDevice;
};
