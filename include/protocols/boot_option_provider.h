// The boot option provider protocol: one instance per device class, installed
// under the class's GUID. A provider connects the controllers of its class and
// hands back the devices it finds, either as a packed device path list (for
// booting) or as a linked list of entries with descriptions (for menus).
// Index bytes select groups of the provider (a SATA port, a USB controller);
// an IndexCount of 0 selects every group and Indexes is not read.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"

// The providers of this driver, in the order they are installed.
inline constexpr EFI_GUID ISA_FLOPPY_BOOT_OPTION_PROVIDER_GUID = {
    0xE1128FD2, 0xDD80, 0x4DFC, {0xBA, 0x43, 0x3C, 0x4F, 0x2B, 0x74, 0x63, 0x8C}};
inline constexpr EFI_GUID ATA_HDD_BOOT_OPTION_PROVIDER_GUID = {
    0x5962AF91, 0x4456, 0x419F, {0xA7, 0xB9, 0x1F, 0x4F, 0x89, 0x2A, 0xB0, 0xF6}};
inline constexpr EFI_GUID ATAPI_CD_BOOT_OPTION_PROVIDER_GUID = {
    0x0A09A2AE, 0xDEDF, 0x4E21, {0x8B, 0x3A, 0x5E, 0x47, 0x18, 0x56, 0xA3, 0x54}};
inline constexpr EFI_GUID PCI_LAN_BOOT_OPTION_PROVIDER_GUID = {
    0xAF4AA878, 0x2A2B, 0x4EFC, {0xA7, 0x9C, 0xF5, 0xCC, 0x8F, 0x3D, 0x38, 0x03}};
inline constexpr EFI_GUID USB_CD_BOOT_OPTION_PROVIDER_GUID = {
    0x96127086, 0x5AAA, 0x4878, {0xB6, 0x6C, 0xD4, 0x9D, 0xD3, 0xBA, 0x6A, 0x55}};
inline constexpr EFI_GUID USB_FDD_BOOT_OPTION_PROVIDER_GUID = {
    0xA215F06F, 0x3088, 0x43B5, {0xA8, 0xB8, 0x64, 0x10, 0x09, 0x46, 0x1E, 0x49}};
inline constexpr EFI_GUID USB_HDD_BOOT_OPTION_PROVIDER_GUID = {
    0xAA21E833, 0x33AF, 0x47BC, {0x89, 0xBD, 0x41, 0x9F, 0x88, 0xC5, 0x08, 0x03}};
inline constexpr EFI_GUID CDROM_BOOT_OPTION_PROVIDER_GUID = {
    0x02019DBE, 0x11E2, 0x48F3, {0x9E, 0xFA, 0x0B, 0x98, 0x3C, 0x96, 0x83, 0x9B}};
inline constexpr EFI_GUID LEGACY_BOOT_OPTION_PROVIDER_GUID = {
    0xDDB3BDC8, 0xD357, 0x4D7D, {0xA3, 0xFD, 0x32, 0x45, 0x8B, 0xF5, 0x6B, 0xE7}};
inline constexpr EFI_GUID BEV_BOOT_OPTION_PROVIDER_GUID = {
    0x95A42E32, 0x1A5C, 0x4478, {0xBD, 0x34, 0xCF, 0x49, 0x3A, 0x95, 0xDB, 0xF8}};
inline constexpr EFI_GUID SD_CARD_BOOT_OPTION_PROVIDER_GUID = {
    0x04531480, 0x8701, 0x4380, {0x9C, 0x84, 0x49, 0x1C, 0xBD, 0x82, 0x74, 0xFB}};
// A device class that no provider of this driver serves; only reported.
inline constexpr EFI_GUID PCI_SCSI_DEVICE_CLASS_GUID = {
    0x9C8F38A5, 0x6AA4, 0x40CE, {0xBF, 0x2F, 0x0A, 0xDE, 0x9B, 0xC0, 0x5D, 0x6D}};
// What GetDeviceClassGuid reports for a path of no known class.
inline constexpr EFI_GUID UNKNOWN_DEVICE_CLASS_GUID = {
    0x356DCAA7, 0xC2B2, 0x4768, {0x83, 0x72, 0x18, 0x26, 0xA7, 0x40, 0x48, 0x94}};

// One device found by GetBootOptions. The caller frees the entry, its
// Description and its DevicePath.
struct BOOT_OPTION_PROVIDER_ENTRY {
  BOOT_OPTION_PROVIDER_ENTRY* Next;
  CHAR16* Description;  // may be null
  UINT16 DevicePathSize;
  EFI_DEVICE_PATH_PROTOCOL* DevicePath;
  UINT32 InstanceCount;
  UINT32 Reserved;  // keeps GroupIndex at offset 40
  UINT8 GroupIndex;
  UINT32 Attributes;  // LOAD_OPTION_ACTIVE
};
static_assert(sizeof(BOOT_OPTION_PROVIDER_ENTRY) == 48);
static_assert(offsetof(BOOT_OPTION_PROVIDER_ENTRY, GroupIndex) == 40);
static_assert(offsetof(BOOT_OPTION_PROVIDER_ENTRY, Attributes) == 44);

struct BOOT_OPTION_PROVIDER_PROTOCOL;

typedef EFI_STATUS(EFIAPI* BOOT_OPTION_PROVIDER_GET_DEVICE_PATHS)(BOOT_OPTION_PROVIDER_PROTOCOL* This, UINT8* Indexes,
                                                                 UINTN IndexCount, VOID** Paths, UINTN* Count);
typedef EFI_STATUS(EFIAPI* BOOT_OPTION_PROVIDER_GET_BOOT_OPTIONS)(BOOT_OPTION_PROVIDER_PROTOCOL* This, UINT8* Indexes,
                                                                 UINTN IndexCount, BOOT_OPTION_PROVIDER_ENTRY** List);

struct BOOT_OPTION_PROVIDER_PROTOCOL {
  UINT64 Size;  // sizeof(BOOT_OPTION_PROVIDER_PROTOCOL)
  BOOT_OPTION_PROVIDER_GET_DEVICE_PATHS GetDevicePaths;
  BOOT_OPTION_PROVIDER_GET_BOOT_OPTIONS GetBootOptions;
};
static_assert(sizeof(BOOT_OPTION_PROVIDER_PROTOCOL) == 24);
