// The keys of a USB keyboard in HID usage terms (the Keyboard/Keypad usage
// page that boot-protocol reports carry) and the UEFI key each one gives:
// a character unshifted and shifted, or a scan code. The keyboard model uses
// it to press the key a script asks for, the keyboard driver to turn a
// report back into that key, so the two directions agree by construction.
#pragma once

#include <optional>

#include "uefi/protocols/simple_text_input.h"

namespace emulator {

struct HidKey {
  UINT8 usage;
  CHAR16 unicode;  // 0 for keys that give a scan code
  CHAR16 shifted;
  UINT16 scan_code;
};

// Modifier bits of byte 0 of a boot keyboard report.
constexpr UINT8 kHidLeftControl = 0x01;
constexpr UINT8 kHidLeftShift = 0x02;
constexpr UINT8 kHidLeftAlt = 0x04;
constexpr UINT8 kHidLeftGui = 0x08;
constexpr UINT8 kHidRightControl = 0x10;
constexpr UINT8 kHidRightShift = 0x20;
constexpr UINT8 kHidRightAlt = 0x40;
constexpr UINT8 kHidRightGui = 0x80;

// Lock keys: they toggle a state rather than give a key.
constexpr UINT8 kHidCapsLock = 0x39;
constexpr UINT8 kHidScrollLock = 0x47;
constexpr UINT8 kHidNumLock = 0x53;

const HidKey* HidKeyByUsage(UINT8 usage);
// The key that types `key`; `*shifted` says whether Shift must be held.
const HidKey* HidKeyFor(const EFI_INPUT_KEY& key, bool* shifted);

// Report modifier bits <-> EFI shift-state bits (without EFI_SHIFT_STATE_VALID).
UINT32 ShiftStateOfModifiers(UINT8 modifiers);
UINT8 ModifiersOfShiftState(UINT32 shift_state);

}  // namespace emulator
