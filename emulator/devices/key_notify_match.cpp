/*
 * Decides whether a key press fits a registered key: scan code and character must be equal, while
 * shift and toggle states count only if the registration marks them valid.
 */
#include "emulator/devices/key_notify_match.h"

namespace emulator {

bool KeyNotifyMatches(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& key) {
  if (registered.Key.ScanCode != key.Key.ScanCode || registered.Key.UnicodeChar != key.Key.UnicodeChar)
    return false;
  // The whole state is compared, valid bit included, so a key without that bit does not match.
  if ((registered.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID) != 0 &&
      registered.KeyState.KeyShiftState != key.KeyState.KeyShiftState)
    return false;
  if ((registered.KeyState.KeyToggleState & EFI_TOGGLE_STATE_VALID) != 0 &&
      registered.KeyState.KeyToggleState != key.KeyState.KeyToggleState)
    return false;
  return true;
}

}  // namespace emulator
