// EFI_ACPI_SDT_PROTOCOL (PI specification): access to the installed ACPI
// tables and notification of every table as it is installed. Its members take
// no interface pointer.
#pragma once

#include "uefi/acpi.h"
#include "uefi/base_types.h"

// Gives drivers two ways into the ACPI tables: walking or watching whole tables, and opening
// handles to read or change the AML objects inside them. A table key from GetAcpiTable or a
// notification leads to OpenSdt, whose handle feeds the child, option and path calls. Handles
// obtained this way go back through Close.
inline constexpr EFI_GUID EFI_ACPI_SDT_PROTOCOL_GUID = {
    0xEB97088E, 0xCFDF, 0x49C6, {0xBE, 0x4B, 0xD9, 0x06, 0xA5, 0xB2, 0x0E, 0x86}};

typedef UINT32 EFI_ACPI_TABLE_VERSION;
typedef VOID* EFI_ACPI_HANDLE;
typedef UINT32 EFI_ACPI_DATA_TYPE;

// Each version is one bit, so a value can name several: 1.0B with 2.0 is 0x6. Test with a mask,
// not with equality.
constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_NONE = 1u << 0;
constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_1_0B = 1u << 1;
constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_2_0 = 1u << 2;
constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_3_0 = 1u << 3;
constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_4_0 = 1u << 4;
constexpr EFI_ACPI_TABLE_VERSION EFI_ACPI_TABLE_VERSION_5_0 = 1u << 5;

typedef EFI_ACPI_DESCRIPTION_HEADER EFI_ACPI_SDT_HEADER;

typedef EFI_STATUS(EFIAPI* EFI_ACPI_NOTIFICATION_FN)(EFI_ACPI_SDT_HEADER* Table, EFI_ACPI_TABLE_VERSION Version,
                                                     UINTN TableKey);

// Index counts from zero; callers raise it until the call fails to visit each table.
typedef EFI_STATUS(EFIAPI* EFI_ACPI_GET_ACPI_TABLE2)(UINTN Index, EFI_ACPI_SDT_HEADER** Table,
                                                     EFI_ACPI_TABLE_VERSION* Version, UINTN* TableKey);
// Register is TRUE to add the callback and FALSE to remove it, which needs the same function
// pointer.
typedef EFI_STATUS(EFIAPI* EFI_ACPI_REGISTER_NOTIFY)(BOOLEAN Register, EFI_ACPI_NOTIFICATION_FN Notification);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_OPEN)(VOID* Buffer, EFI_ACPI_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_OPEN_SDT)(UINTN TableKey, EFI_ACPI_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_CLOSE)(EFI_ACPI_HANDLE Handle);
// Handle is read as well as written: start with null for the first child, then pass the previous
// child to get the next.
typedef EFI_STATUS(EFIAPI* EFI_ACPI_GET_CHILD)(EFI_ACPI_HANDLE ParentHandle, EFI_ACPI_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_GET_OPTION)(EFI_ACPI_HANDLE Handle, UINTN Index, EFI_ACPI_DATA_TYPE* DataType,
                                                const VOID** Data, UINTN* DataSize);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_SET_OPTION)(EFI_ACPI_HANDLE Handle, UINTN Index, const VOID* Data,
                                                UINTN DataSize);
typedef EFI_STATUS(EFIAPI* EFI_ACPI_FIND_PATH)(EFI_ACPI_HANDLE HandleIn, VOID* AcpiPath,
                                               EFI_ACPI_HANDLE* HandleOut);

// The version field comes first, so with 8-byte pointers padding puts GetAcpiTable at offset 8.
struct EFI_ACPI_SDT_PROTOCOL {
  EFI_ACPI_TABLE_VERSION AcpiVersion;
  EFI_ACPI_GET_ACPI_TABLE2 GetAcpiTable;
  EFI_ACPI_REGISTER_NOTIFY RegisterNotify;
  EFI_ACPI_OPEN Open;
  EFI_ACPI_OPEN_SDT OpenSdt;
  EFI_ACPI_CLOSE Close;
  EFI_ACPI_GET_CHILD GetChild;
  EFI_ACPI_GET_OPTION GetOption;
  EFI_ACPI_SET_OPTION SetOption;
  EFI_ACPI_FIND_PATH FindPath;
};
