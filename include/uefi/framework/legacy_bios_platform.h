// The Framework legacy BIOS platform protocol: the board's half of the CSM.
#pragma once

#include "uefi/framework/legacy_bios.h"

// Declares the interface through which CSM code calls board-specific code: a GUID to locate the
// protocol and a table of seven function pointers. Each call passes the protocol pointer first and
// reports an EFI_STATUS. Several calls take a Mode number that picks what is being asked, so the
// meaning of their other arguments depends on it. Tables and buffers pass as untyped pointers, so
// both sides must agree on their layouts.
inline constexpr EFI_GUID EFI_LEGACY_BIOS_PLATFORM_PROTOCOL_GUID = {
    0x783658A3, 0x4172, 0x4421, {0xA2, 0x99, 0xE0, 0x09, 0x07, 0x9C, 0x0C, 0xB4}};

struct EFI_LEGACY_BIOS_PLATFORM_PROTOCOL;

// LegacySegment and LegacyOffset are a real-mode address, resolved as segment * 16 + offset:
// 0xF000:0x1234 is 0xF1234.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_GET_PLATFORM_INFO)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This,
                                                                      UINT32 Mode, VOID** Table,
                                                                      UINTN* TableSize, UINTN* Location,
                                                                      UINTN* Alignment, UINT16 LegacySegment,
                                                                      UINT16 LegacyOffset);
// HandleBuffer receives the address of an array instead of filling one the caller supplies;
// HandleCount gives its length in handles, not bytes.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_GET_PLATFORM_HANDLE)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This,
                                                                        UINT32 Mode, UINT16 Type,
                                                                        EFI_HANDLE** HandleBuffer,
                                                                        UINTN* HandleCount, VOID** AdditionalData);
// Hands the platform the CSM's EFI_TO_COMPATIBILITY16_BOOT_TABLE.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_SMM_INIT)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This,
                                                             VOID* EfiToLegacy16BootTable);
// ShadowAddress goes by pointer, so a hook can change the caller's value.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_HOOKS)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This, UINT32 Mode,
                                                          UINT16 Type, EFI_HANDLE DeviceHandle,
                                                          UINTN* ShadowAddress, VOID* Compatibility16Table,
                                                          VOID** AdditionalData);
// The sizes use different units: the routing and priority tables are counted in entries, the PIRQ
// table in bytes.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_GET_ROUTING_TABLE)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This,
                                                                      VOID** RoutingTable,
                                                                      UINTN* RoutingTableEntries,
                                                                      VOID** LocalPirqTable, UINTN* PirqTableSize,
                                                                      VOID** LocalIrqPriorityTable,
                                                                      UINTN* IrqPriorityTableEntries);
// Pirq and PciIrq point at single bytes, although the bus, device and function are UINTN.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_TRANSLATE_PIRQ)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This,
                                                                   UINTN PciBus, UINTN PciDevice,
                                                                   UINTN PciFunction, UINT8* Pirq,
                                                                   UINT8* PciIrq);
// BbsTable comes untyped and without a count. Step through it by BBS_TABLE_ENTRY_SIZE, so entry 2
// starts at byte 138.
typedef EFI_STATUS(EFIAPI* EFI_LEGACY_BIOS_PLATFORM_PREPARE_TO_BOOT)(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* This,
                                                                    BBS_BBS_DEVICE_PATH* BbsDevicePath,
                                                                    VOID* BbsTable, UINT32 LoadOptionsSize,
                                                                    VOID* LoadOptions,
                                                                    VOID* EfiToLegacy16BootTable);

// Callers reach members by position, so the order is binary interface: with 8-byte pointers
// TranslatePirq sits at offset 40.
struct EFI_LEGACY_BIOS_PLATFORM_PROTOCOL {
  EFI_LEGACY_BIOS_PLATFORM_GET_PLATFORM_INFO GetPlatformInfo;
  EFI_LEGACY_BIOS_PLATFORM_GET_PLATFORM_HANDLE GetPlatformHandle;
  EFI_LEGACY_BIOS_PLATFORM_SMM_INIT SmmInit;
  EFI_LEGACY_BIOS_PLATFORM_HOOKS PlatformHooks;
  EFI_LEGACY_BIOS_PLATFORM_GET_ROUTING_TABLE GetRoutingTable;
  EFI_LEGACY_BIOS_PLATFORM_TRANSLATE_PIRQ TranslatePirq;
  EFI_LEGACY_BIOS_PLATFORM_PREPARE_TO_BOOT PrepareToBoot;
};
