// EFI_LOAD_OPTION (the value of Boot#### and Driver####) and EFI_KEY_OPTION
// (the value of Key####), as the UEFI specification lays them out.
//
//   EFI_LOAD_OPTION, packed, little-endian:
//   +------------+--------------------+-------------------+-------------------------+--------------+
//   | Attributes | FilePathListLength | Description       | FilePathList            | OptionalData |
//   | u32        | u16                | CHAR16[], 0-ended | FilePathListLength bytes| the rest     |
//   +------------+--------------------+-------------------+-------------------------+--------------+
//   offset 0       4                    6
//
//   EFI_KEY_OPTION: KeyData (u32), BootOptionCrc (u32), BootOption (u16),
//   then InputKeyCount EFI_INPUT_KEY entries of 4 bytes.
#pragma once

#include "uefi/base_types.h"

constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
constexpr UINT32 LOAD_OPTION_HIDDEN = 0x00000008;
constexpr UINT32 LOAD_OPTION_CATEGORY = 0x00001F00;
constexpr UINT32 LOAD_OPTION_CATEGORY_BOOT = 0x00000000;
constexpr UINT32 LOAD_OPTION_CATEGORY_APP = 0x00000100;

// Attributes and FilePathListLength: the fixed part before the description.
constexpr UINTN EFI_LOAD_OPTION_HEADER_SIZE = 6;

// EFI_BOOT_KEY_DATA bits of EFI_KEY_OPTION.KeyData.
constexpr UINT32 EFI_BOOT_KEY_REVISION_MASK = 0x000000FF;
constexpr UINT32 EFI_BOOT_KEY_SHIFT_PRESSED = 0x00000100;
constexpr UINT32 EFI_BOOT_KEY_CONTROL_PRESSED = 0x00000200;
constexpr UINT32 EFI_BOOT_KEY_ALT_PRESSED = 0x00000400;
constexpr UINT32 EFI_BOOT_KEY_LOGO_PRESSED = 0x00000800;
constexpr UINT32 EFI_BOOT_KEY_MENU_PRESSED = 0x00001000;
constexpr UINT32 EFI_BOOT_KEY_SYS_REQ_PRESSED = 0x00002000;
constexpr UINT32 EFI_BOOT_KEY_MODIFIER_MASK = 0x00003F00;
constexpr UINT32 EFI_BOOT_KEY_INPUT_KEY_COUNT_SHIFT = 30;

inline constexpr UINT32 KeyOptionInputKeyCount(UINT32 keyData) { return keyData >> EFI_BOOT_KEY_INPUT_KEY_COUNT_SHIFT; }

#pragma pack(push, 1)
struct EFI_KEY_OPTION {
  UINT32 KeyData;
  UINT32 BootOptionCrc;
  UINT16 BootOption;
  // Followed by KeyOptionInputKeyCount(KeyData) EFI_INPUT_KEY entries.
};
#pragma pack(pop)
static_assert(sizeof(EFI_KEY_OPTION) == 10);

// The stored size of a key option with `keyCount` keys.
inline constexpr UINTN KeyOptionSize(UINT32 keyCount) { return sizeof(EFI_KEY_OPTION) + 4 * static_cast<UINTN>(keyCount); }
