/*
 * Translates the shift state reported with a key stroke into the modifier bits used in key
 * options, testing each modifier independently and combining the results.
 */
#include "hotkeys/key_modifiers.h"

#include "uefi/load_option.h"
#include "uefi/protocols/simple_text_input.h"

namespace bootmanager {

UINT32 ModifiersOfShiftState(UINT32 state) {
  if ((state & EFI_SHIFT_STATE_VALID) == 0) return 0;
  UINT32 modifiers = 0;
  // Either bit of a pair is enough, and holding both adds nothing: left and right Shift together
  // still give one EFI_BOOT_KEY_SHIFT_PRESSED.
  if ((state & (EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_SHIFT_PRESSED)) != 0) modifiers |= EFI_BOOT_KEY_SHIFT_PRESSED;
  if ((state & (EFI_RIGHT_CONTROL_PRESSED | EFI_LEFT_CONTROL_PRESSED)) != 0) modifiers |= EFI_BOOT_KEY_CONTROL_PRESSED;
  if ((state & (EFI_RIGHT_ALT_PRESSED | EFI_LEFT_ALT_PRESSED)) != 0) modifiers |= EFI_BOOT_KEY_ALT_PRESSED;
  if ((state & (EFI_RIGHT_LOGO_PRESSED | EFI_LEFT_LOGO_PRESSED)) != 0) modifiers |= EFI_BOOT_KEY_LOGO_PRESSED;
  if ((state & EFI_MENU_KEY_PRESSED) != 0) modifiers |= EFI_BOOT_KEY_MENU_PRESSED;
  if ((state & EFI_SYS_REQ_PRESSED) != 0) modifiers |= EFI_BOOT_KEY_SYS_REQ_PRESSED;
  return modifiers;
}

}  // namespace bootmanager
