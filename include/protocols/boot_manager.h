// The boot manager protocol, through which setup programs and boot menus read
// and change boot options, the boot order and hotkeys without knowing the
// variable formats. Its members take no This argument. Every record handed
// out belongs to the caller, who frees it and everything it points to with
// FreePool, except the MatchState of a hotkey record, which points into the
// boot manager.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"
#include "uefi/load_option.h"

inline constexpr EFI_GUID BOOT_MANAGER_PROTOCOL_GUID = {
    0x0B7646A4, 0x6B44, 0x4332, {0x85, 0x88, 0xC8, 0x99, 0x81, 0x17, 0xF2, 0xEF}};

// Option numbers and hotkey numbers of this value ask for a new number.
inline constexpr UINT16 BOOT_MANAGER_NEW_NUMBER = 0xFFFF;
// GroupIndex of a record that stands for an option rather than a device.
inline constexpr UINT8 BOOT_MANAGER_OPTION_GROUP = 0xFF;

struct BOOT_MANAGER_OPTION_RECORD {
  BOOT_MANAGER_OPTION_RECORD* Next;
  BOOT_MANAGER_OPTION_RECORD* Children;  // devices a device-class option stands for now
  UINT16 OptionNumber;
  UINT32 Attributes;
  UINT64 DescriptionSize;  // bytes with the terminator; 0 without a description
  CHAR16* Description;
  UINT16 DevicePathSize;
  EFI_DEVICE_PATH_PROTOCOL* DevicePath;
  UINT64 PathCount;
  UINT32 OptionalDataSize;
  VOID* OptionalData;
  UINT8 GroupIndex;
};
static_assert(sizeof(BOOT_MANAGER_OPTION_RECORD) == 88);
static_assert(offsetof(BOOT_MANAGER_OPTION_RECORD, GroupIndex) == 80);

struct BOOT_MANAGER_HOTKEY_RECORD {
  BOOT_MANAGER_HOTKEY_RECORD* Next;
  UINT16 HotkeyNumber;
  EFI_KEY_OPTION* KeyOption;
  VOID* DisplayRecord;  // 72-byte display record with its texts, or null
  UINT32* MatchState;
};
static_assert(sizeof(BOOT_MANAGER_HOTKEY_RECORD) == 40);

typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_BOOT_OPTION)(UINT16 OptionNumber);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_BOOT_DEVICE_PATH)(EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber,
                                                         VOID* LoadOptions, UINT32 LoadOptionsSize, UINT8 Flags);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_BOOT_ORDER_VARIABLE_NAMES)(CHAR16*** Names, UINTN* Count);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_BOOT_LIST)(CHAR16* VariableName, UINTN* Reserved1, UINTN* Reserved2,
                                                      BOOT_MANAGER_OPTION_RECORD** List);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_SET_BOOT_ORDER)(CHAR16* VariableName, BOOT_MANAGER_OPTION_RECORD* List);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_ALL_LOAD_OPTIONS)(BOOT_MANAGER_OPTION_RECORD** List);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_LOAD_OPTION)(UINT16 OptionNumber, BOOT_MANAGER_OPTION_RECORD** Record);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_SET_LOAD_OPTION)(BOOT_MANAGER_OPTION_RECORD* Record);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_ALL_HOTKEYS)(BOOT_MANAGER_HOTKEY_RECORD** List);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_HOTKEY)(UINT16 HotkeyNumber, BOOT_MANAGER_HOTKEY_RECORD** List);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_SET_HOTKEY)(BOOT_MANAGER_HOTKEY_RECORD* Record);
typedef EFI_STATUS(EFIAPI* BOOT_MANAGER_GET_DEVICE_CLASS_GUID)(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_GUID** Guid);

struct BOOT_MANAGER_PROTOCOL {
  UINT64 Size;  // sizeof(BOOT_MANAGER_PROTOCOL)
  BOOT_MANAGER_BOOT_OPTION BootOption;
  BOOT_MANAGER_BOOT_DEVICE_PATH BootDevicePath;
  BOOT_MANAGER_GET_BOOT_ORDER_VARIABLE_NAMES GetBootOrderVariableNames;
  BOOT_MANAGER_GET_BOOT_LIST GetBootList;
  BOOT_MANAGER_SET_BOOT_ORDER SetBootOrder;
  BOOT_MANAGER_GET_ALL_LOAD_OPTIONS GetAllLoadOptions;
  BOOT_MANAGER_GET_LOAD_OPTION GetLoadOption;
  BOOT_MANAGER_GET_LOAD_OPTION GetDefaultLoadOption;
  BOOT_MANAGER_SET_LOAD_OPTION SetLoadOption;
  BOOT_MANAGER_GET_ALL_HOTKEYS GetAllHotkeys;
  BOOT_MANAGER_GET_HOTKEY GetHotkey;
  BOOT_MANAGER_SET_HOTKEY SetHotkey;
  BOOT_MANAGER_GET_DEVICE_CLASS_GUID GetDeviceClassGuid;
};
static_assert(sizeof(BOOT_MANAGER_PROTOCOL) == 0x70);
