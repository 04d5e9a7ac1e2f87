// Watching the console keyboard for the hotkeys of the hotkey list, showing
// the hotkey prompt image, and launching the load option of a hotkey that
// was taken.
//
// The prompt image sits 10 pixels from the left edge of the screen with its
// bottom 4 pixels above the bottom edge. Image 1 (the Del prompt) is drawn by
// the DisplayHotKey milestone; once a hotkey is taken image 2 (the wait
// notice) replaces it, the background saved under image 1 being put back
// first.
#pragma once

#include "uefi/load_option.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/uefi.h"

namespace bootmanager {

// While set (from load on), taking a hotkey redraws the prompt image.
extern UINT8 mHotkeyImageRedraw;

// Drains the waiting key strokes of `input` and advances the hotkeys' match
// states; returns at once once a hotkey was taken with the prompt shown.
// Always EFI_SUCCESS.
EFI_STATUS HotkeyPoll(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input);
// True when the modifiers held during `keyData` are exactly those of
// `keyOption` (left and right keys alike; revision and reserved bits of the
// option must be 0).
BOOLEAN HotkeyModifiersMatch(const EFI_KEY_DATA* keyData, const EFI_KEY_OPTION* keyOption);
// True while a hotkey of the list is taken and not yet launched.
BOOLEAN AnyHotkeyTaken();
// Boots the target of every taken hotkey, once per boot; the status of the
// last boot attempt, EFI_SUCCESS when there was none.
EFI_STATUS HotkeyLaunch();
// HotkeyPoll, then HotkeyLaunch; the latter's status.
EFI_STATUS HotkeyPollAndLaunch(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input);
// Shows image 1 unless the diagnostic splash mode or the "UCR" setting
// suppresses it. Always EFI_SUCCESS.
EFI_STATUS HotkeyDisplay();
// Draws image 2 when a hotkey is taken, else image 1, over the background
// that the previous image covered.
void HotkeyDrawImage();
// Finds the first graphics output whose handle has a device path;
// EFI_NOT_FOUND when there is none.
EFI_STATUS HotkeyFindGraphicsOutput();
// Whether the prompt image is drawn again when a hotkey is taken.
void HotkeySetImageRedraw(BOOLEAN redraw);

}  // namespace bootmanager
