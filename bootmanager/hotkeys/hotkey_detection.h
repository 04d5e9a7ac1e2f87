// Watching the console keyboard for the hotkeys of the hotkey list and
// launching the load option of a hotkey that was taken.
#pragma once

#include "uefi/protocols/simple_text_input.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Drains the waiting key strokes of `input` and advances the hotkeys' match
// states. Always EFI_SUCCESS.
EFI_STATUS HotkeyPoll(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input);
// HotkeyPoll, then launches every taken hotkey; the status of the last
// launch, EFI_SUCCESS when there was none.
EFI_STATUS HotkeyPollAndLaunch(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input);
// Whether the hotkey prompt image is drawn again when a hotkey is taken.
void HotkeySetImageRedraw(BOOLEAN redraw);

}  // namespace bootmanager
