// Reading a stored Key#### value, which the running system may have written.
#pragma once

#include "hotkeys/hotkey_table.h"
#include "lib/byte_view.h"

namespace bootmanager {

// EFI_INVALID_PARAMETER when the value is shorter than its key option (10
// bytes plus 4 for each key it counts). Otherwise EFI_SUCCESS, and when a
// whole display record follows whose texts all lie inside the value,
// *hasRecord is true and *record holds it with its text slots pointing into
// the value. A record with a text outside the value, or without its
// terminator inside it, is left out (the hotkey itself is sound).
EFI_STATUS ReadStoredKeyOption(ByteView value, HOTKEY_DISPLAY_RECORD* record, bool* hasRecord);

// "Key%04x" of the number: "Key" and four upper-case digits.
constexpr UINTN kKeyOptionNameChars = 8;
void KeyOptionVariableName(UINT16 number, CHAR16 (&name)[kKeyOptionNameChars]);

}  // namespace bootmanager
