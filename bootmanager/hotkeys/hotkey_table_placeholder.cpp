// Placeholder for the hotkey list: a platform without Key#### options or default hotkeys.
#include "hotkeys/hotkey_table.h"

namespace bootmanager {

EFI_STATUS InitializeHotKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*) { return EFI_SUCCESS; }

HOTKEY_NODE* HotkeyListHead() { return nullptr; }

}  // namespace bootmanager
