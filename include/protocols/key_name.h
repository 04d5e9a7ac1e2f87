// KEY_NAME_PROTOCOL: a platform service that turns textual key descriptions
// ("Ctrl-P", "F2") into key data and back. Its members take no interface
// pointer.
#pragma once

#include "uefi/base_types.h"
#include "uefi/protocols/simple_text_input.h"

inline constexpr EFI_GUID KEY_NAME_PROTOCOL_GUID = {
    0x8C8D58EC, 0xECA7, 0x4DB8, {0xBE, 0x8A, 0xA2, 0xEA, 0x4B, 0xD8, 0xD9, 0x07}};

// The name of a key stroke, as pool text the caller frees.
typedef EFI_STATUS(EFIAPI* KEY_NAME_FROM_KEY_DATA)(const EFI_KEY_DATA* KeyData, UINTN Flags, CHAR16** Name);
// The key stroke a name describes; Flags is 0.
typedef EFI_STATUS(EFIAPI* KEY_NAME_TO_KEY_DATA)(const CHAR16* Name, UINTN Flags, EFI_KEY_DATA* KeyData);

struct KEY_NAME_PROTOCOL {
  KEY_NAME_FROM_KEY_DATA KeyDataToName;
  KEY_NAME_TO_KEY_DATA NameToKeyData;
};
