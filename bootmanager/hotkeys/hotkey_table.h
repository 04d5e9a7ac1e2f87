// The hotkey list: the hotkeys of the stored Key#### options and of the
// default table.
#pragma once

#include "uefi/protocols/simple_text_input.h"
#include "uefi/uefi.h"

namespace bootmanager {

struct HOTKEY_NODE;

// Builds the hotkey list; `input` is the console input the hotkeys are read
// from, passed through. Always EFI_SUCCESS.
EFI_STATUS InitializeHotKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input);
// The first node of the list; null when it is empty.
HOTKEY_NODE* HotkeyListHead();

}  // namespace bootmanager
