// The Framework legacy BIOS (CSM) protocol, its register set and BBS
// records, and the platform's table of device paths beside the BBS table.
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
inline constexpr UINTN BBS_BOOT_PRIORITY_OFFSET = 0;
inline constexpr UINTN BBS_BUS_OFFSET = 2;
inline constexpr UINTN BBS_DEVICE_OFFSET = 6;
inline constexpr UINTN BBS_FUNCTION_OFFSET = 10;
inline constexpr UINTN BBS_CLASS_OFFSET = 14;
inline constexpr UINTN BBS_SUBCLASS_OFFSET = 15;
inline constexpr UINTN BBS_DEVICE_TYPE_OFFSET = 20;
inline constexpr UINTN BBS_DESCRIPTION_OFFSET_OFFSET = 28;
inline constexpr UINTN BBS_DESCRIPTION_SEGMENT_OFFSET = 30;
inline constexpr UINTN BBS_INT18_HANDLER_OFFSET = 40;
inline constexpr UINTN BBS_ASSIGNED_DRIVE_NUMBER_OFFSET = 52;
inline constexpr UINTN BBS_VENDOR_FIELD_0_OFFSET = 61;
inline constexpr UINTN BBS_VENDOR_FIELD_1_OFFSET = 65;

inline constexpr UINT16 BBS_UNPRIORITIZED_ENTRY = 0xFFFE;
inline constexpr UINT16 BBS_IGNORE_ENTRY = 0xFFFF;
inline constexpr UINT16 BBS_LOWEST_PRIORITY = 0xFFFC;

inline constexpr UINT16 BBS_FLOPPY = 0x01;
inline constexpr UINT16 BBS_HARDDISK = 0x02;
inline constexpr UINT16 BBS_CDROM = 0x03;
inline constexpr UINT16 BBS_PCMCIA = 0x04;
inline constexpr UINT16 BBS_USB = 0x05;
inline constexpr UINT16 BBS_EMBED_NETWORK = 0x06;
inline constexpr UINT16 BBS_BEV_DEVICE = 0x80;
inline constexpr UINT16 BBS_UNKNOWN = 0xFF;

// HDD_INFO: one packed record per IDE channel (primary and secondary
// device share it), 1045 bytes: UINT16 Status, UINT32 Bus, Device,
// Function, UINT16 command, control and bus-master bases, UINT8 IRQ, then
// two 512-byte IDENTIFY blocks.
inline constexpr UINTN HDD_INFO_SIZE = 1045;
inline constexpr UINTN HDD_INFO_STATUS_OFFSET = 0;
inline constexpr UINT16 HDD_PRIMARY = 0x01;
inline constexpr UINT16 HDD_SECONDARY = 0x02;

// LegacyBoot takes a BBS_BBS_DEVICE_PATH (uefi/device_path.h): the 8-byte
// node followed by its zero-terminated ASCII description.

// The IA-32 register set of Int86 and FarCall86, read as 32-bit or as
// 16-bit registers.
struct EFI_DWORD_REGS {
  UINT32 EAX, EBX, ECX, EDX, ESI, EDI;
  UINT32 EFlags;
  UINT16 ES, CS, SS, DS, FS, GS;
  UINT32 EBP, ESP;
};
struct EFI_WORD_REGS {
  UINT16 AX, ReservedAX, BX, ReservedBX, CX, ReservedCX, DX, ReservedDX;
  UINT16 SI, ReservedSI, DI, ReservedDI;
  UINT16 Flags, ReservedFlags;
  UINT16 ES, CS, SS, DS, FS, GS;
  UINT16 BP, ReservedBP, SP, ReservedSP;
};
union EFI_IA32_REGISTER_SET {
  EFI_DWORD_REGS E;
  EFI_WORD_REGS X;
};
static_assert(sizeof(EFI_IA32_REGISTER_SET) == 48);

struct EFI_LEGACY_BIOS_PROTOCOL;

typedef BOOLEAN(EFIAPI* EFI_LEGACY_BIOS_INT86)(EFI_LEGACY_BIOS_PROTOCOL* This, UINT8 BiosInt,
                                               EFI_IA32_REGISTER_SET* Regs);
// TRUE when the call came back with the carry flag set.
typedef BOOLEAN(EFIAPI* EFI_LEGACY_BIOS_FARCALL86)(EFI_LEGACY_BIOS_PROTOCOL* This, UINT16 Segment, UINT16 Offset,
                                                   EFI_IA32_REGISTER_SET* Regs, VOID* Stack, UINTN StackSize);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_CHECK_ROM)(EFI_LEGACY_BIOS_PROTOCOL* This, EFI_HANDLE PciHandle,
                                                      VOID** RomImage, UINTN* RomSize, UINTN* Flags);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_INSTALL_ROM)(EFI_LEGACY_BIOS_PROTOCOL* This, EFI_HANDLE PciHandle,
                                                        VOID** RomImage, UINTN* Flags, UINT8* DiskStart,
                                                        UINT8* DiskEnd, VOID** RomShadowAddress,
                                                        UINT32* ShadowedRomSize);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_BOOT)(EFI_LEGACY_BIOS_PROTOCOL* This, BBS_BBS_DEVICE_PATH* BootOption,
                                                 UINT32 LoadOptionsSize, VOID* LoadOptions);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_UPDATE_KEYBOARD_LED_STATUS)(EFI_LEGACY_BIOS_PROTOCOL* This, UINT8 Leds);
// HddInfo points at HddCount HDD_INFO records, BbsTable at BbsCount
// 69-byte BBS entries; both belong to the legacy BIOS.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_GET_BBS_INFO)(EFI_LEGACY_BIOS_PROTOCOL* This, UINT16* HddCount,
                                                        VOID** HddInfo, UINT16* BbsCount, VOID** BbsTable);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_SHADOW_ALL_LEGACY_OPROMS)(EFI_LEGACY_BIOS_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PREPARE_TO_BOOT_EFI)(EFI_LEGACY_BIOS_PROTOCOL* This, UINT16* BbsCount,
                                                               VOID** BbsTable);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_GET_LEGACY_REGION)(EFI_LEGACY_BIOS_PROTOCOL* This,
                                                             UINTN LegacyMemorySize, UINTN Region, UINTN Alignment,
                                                             VOID** LegacyMemoryAddress);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_COPY_LEGACY_REGION)(EFI_LEGACY_BIOS_PROTOCOL* This,
                                                              UINTN LegacyMemorySize, VOID* LegacyMemoryAddress,
                                                              VOID* LegacyMemorySourceAddress);
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_BOOT_UNCONVENTIONAL_DEVICE)(EFI_LEGACY_BIOS_PROTOCOL* This,
                                                                      UINT32 Attributes, UINTN BbsEntry,
                                                                      VOID* BeerData, VOID* ServiceAreaData);

struct EFI_LEGACY_BIOS_PROTOCOL {
  EFI_LEGACY_BIOS_INT86 Int86;
  EFI_LEGACY_BIOS_FARCALL86 FarCall86;
  EFI_LEGACY_BIOS_CHECK_ROM CheckPciRom;
  EFI_LEGACY_BIOS_INSTALL_ROM InstallPciRom;
  EFI_LEGACY_BIOS_BOOT LegacyBoot;
  EFI_LEGACY_BIOS_UPDATE_KEYBOARD_LED_STATUS UpdateKeyboardLedStatus;
  EFI_LEGACY_BIOS_GET_BBS_INFO GetBbsInfo;
  EFI_LEGACY_BIOS_SHADOW_ALL_LEGACY_OPROMS ShadowAllLegacyOproms;
  EFI_LEGACY_BIOS_PREPARE_TO_BOOT_EFI PrepareToBootEfi;
  EFI_LEGACY_BIOS_GET_LEGACY_REGION GetLegacyRegion;
  EFI_LEGACY_BIOS_COPY_LEGACY_REGION CopyLegacyRegion;
  EFI_LEGACY_BIOS_BOOT_UNCONVENTIONAL_DEVICE BootUnconventionalDevice;
};
static_assert(sizeof(EFI_LEGACY_BIOS_PROTOCOL) == 12 * 8);
