// Placeholder for hotkey detection: a platform on which no hotkey is ever pressed.
#include "hotkeys/hotkey_detection.h"

namespace bootmanager {

EFI_STATUS HotkeyPoll(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*) { return EFI_SUCCESS; }

EFI_STATUS HotkeyPollAndLaunch(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*) { return EFI_SUCCESS; }

void HotkeySetImageRedraw(BOOLEAN) {}

}  // namespace bootmanager
