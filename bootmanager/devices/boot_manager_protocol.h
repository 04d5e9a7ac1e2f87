// The boot manager protocol through which setup programs and boot menus
// read and change the boot configuration.
#pragma once

#include "protocols/boot_manager.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Installs the protocol on mBdsHandle.
EFI_STATUS InstallBootManagerProtocol();

// The members, under their protocol names.
namespace manager {

EFI_STATUS EFIAPI BootOption(UINT16 OptionNumber);
EFI_STATUS EFIAPI BootDevicePath(EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* LoadOptions,
                                 UINT32 LoadOptionsSize, UINT8 Flags);
EFI_STATUS EFIAPI GetBootOrderVariableNames(CHAR16*** Names, UINTN* Count);
EFI_STATUS EFIAPI GetBootList(CHAR16* VariableName, UINTN* Reserved1, UINTN* Reserved2,
                              BOOT_MANAGER_OPTION_RECORD** List);
EFI_STATUS EFIAPI SetBootOrder(CHAR16* VariableName, BOOT_MANAGER_OPTION_RECORD* List);
EFI_STATUS EFIAPI GetAllLoadOptions(BOOT_MANAGER_OPTION_RECORD** List);
EFI_STATUS EFIAPI GetLoadOption(UINT16 OptionNumber, BOOT_MANAGER_OPTION_RECORD** Record);
EFI_STATUS EFIAPI GetDefaultLoadOption(UINT16 OptionNumber, BOOT_MANAGER_OPTION_RECORD** Record);
EFI_STATUS EFIAPI SetLoadOption(BOOT_MANAGER_OPTION_RECORD* Record);
EFI_STATUS EFIAPI GetAllHotkeys(BOOT_MANAGER_HOTKEY_RECORD** List);
EFI_STATUS EFIAPI GetHotkey(UINT16 HotkeyNumber, BOOT_MANAGER_HOTKEY_RECORD** List);
EFI_STATUS EFIAPI SetHotkey(BOOT_MANAGER_HOTKEY_RECORD* Record);
EFI_STATUS EFIAPI GetDeviceClassGuid(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_GUID** Guid);

// Frees a record chain with the children and data of every record.
void FreeOptionRecords(BOOT_MANAGER_OPTION_RECORD* List);
void FreeHotkeyRecords(BOOT_MANAGER_HOTKEY_RECORD* List);

}  // namespace manager
}  // namespace bootmanager
