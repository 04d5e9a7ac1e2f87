// EFI_SMBIOS_PROTOCOL (PI) and the SMBIOS structure header and 3.0 entry point
// (DMTF SMBIOS Reference Specification).
//
// A structure is its formatted area (Length bytes, header included) followed
// by its string-set: zero-terminated ASCII strings numbered from 1, closed by
// one more zero; a structure without strings ends in two zeros.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID EFI_SMBIOS_PROTOCOL_GUID = {
    0x03583FF6, 0xCB36, 0x4940, {0x94, 0x7E, 0xB9, 0xB3, 0x9F, 0x4A, 0xFA, 0xF7}};

typedef UINT16 EFI_SMBIOS_HANDLE;
typedef UINT8 EFI_SMBIOS_TYPE;
typedef UINTN EFI_SMBIOS_STRING_NUMBER;

// Handle value that asks Add to assign a unique handle; also starts GetNext.
constexpr EFI_SMBIOS_HANDLE SMBIOS_HANDLE_PI_RESERVED = 0xFFFE;
constexpr UINTN SMBIOS_STRING_MAX_LENGTH = 64;

// Structure types this code names.
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_BIOS_INFORMATION = 0;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_INFORMATION = 1;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_BASEBOARD_INFORMATION = 2;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_ENCLOSURE = 3;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_PORT_CONNECTOR_INFORMATION = 8;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_SLOTS = 9;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_ONBOARD_DEVICE_INFORMATION = 10;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_OEM_STRINGS = 11;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_CONFIGURATION_OPTIONS = 12;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_BIOS_LANGUAGE_INFORMATION = 13;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_32BIT_MEMORY_ERROR_INFORMATION = 18;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_BUILT_IN_POINTING_DEVICE = 21;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_PORTABLE_BATTERY = 22;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_RESET = 23;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_HARDWARE_SECURITY = 24;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_COOLING_DEVICE = 27;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_BOOT_INFORMATION = 32;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_SYSTEM_POWER_SUPPLY = 39;
constexpr EFI_SMBIOS_TYPE SMBIOS_TYPE_END_OF_TABLE = 127;

#pragma pack(push, 1)

struct EFI_SMBIOS_TABLE_HEADER {
  EFI_SMBIOS_TYPE Type;
  UINT8 Length;
  EFI_SMBIOS_HANDLE Handle;
};
static_assert(sizeof(EFI_SMBIOS_TABLE_HEADER) == 4);

// The 64-bit entry point: "_SM3_", its checksum over Length bytes, version,
// and where the structure table lies and how large it may be.
struct SMBIOS_TABLE_3_0_ENTRY_POINT {
  UINT8 AnchorString[5];
  UINT8 EntryPointStructureChecksum;
  UINT8 EntryPointLength;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
  UINT8 DocRev;
  UINT8 EntryPointRevision;
  UINT8 Reserved;
  UINT32 TableMaximumSize;
  UINT64 TableAddress;
};
static_assert(sizeof(SMBIOS_TABLE_3_0_ENTRY_POINT) == 24);

#pragma pack(pop)

struct EFI_SMBIOS_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_SMBIOS_ADD)(const EFI_SMBIOS_PROTOCOL* This, EFI_HANDLE ProducerHandle,
                                           EFI_SMBIOS_HANDLE* SmbiosHandle, EFI_SMBIOS_TABLE_HEADER* Record);
typedef EFI_STATUS(EFIAPI* EFI_SMBIOS_UPDATE_STRING)(const EFI_SMBIOS_PROTOCOL* This,
                                                     EFI_SMBIOS_HANDLE* SmbiosHandle,
                                                     EFI_SMBIOS_STRING_NUMBER* StringNumber, CHAR8* String);
typedef EFI_STATUS(EFIAPI* EFI_SMBIOS_REMOVE)(const EFI_SMBIOS_PROTOCOL* This, EFI_SMBIOS_HANDLE SmbiosHandle);
typedef EFI_STATUS(EFIAPI* EFI_SMBIOS_GET_NEXT)(const EFI_SMBIOS_PROTOCOL* This,
                                                EFI_SMBIOS_HANDLE* SmbiosHandle, EFI_SMBIOS_TYPE* Type,
                                                EFI_SMBIOS_TABLE_HEADER** Record, EFI_HANDLE* ProducerHandle);

struct EFI_SMBIOS_PROTOCOL {
  EFI_SMBIOS_ADD Add;
  EFI_SMBIOS_UPDATE_STRING UpdateString;
  EFI_SMBIOS_REMOVE Remove;
  EFI_SMBIOS_GET_NEXT GetNext;
  UINT8 MajorVersion;
  UINT8 MinorVersion;
};
static_assert(offsetof(EFI_SMBIOS_PROTOCOL, MajorVersion) == 32);
