/*
 * Translates between HID usages, UEFI keys and modifier bits by looking them up in constant
 * tables. Letters have a computed table indexed by usage, and the other keys a list that is
 * searched. Both directions read the same tables, so a key found by HidKeyFor is the one
 * HidKeyByUsage returns for its usage. The returned pointers refer to these tables and stay valid
 * for the life of the program.
 */
#include "emulator/devices/hid_keyboard_usage.h"

#include <array>

namespace emulator {
namespace {

// clang-format off
constexpr HidKey kKeys[] = {
    {0x1E, u'1', u'!', SCAN_NULL}, {0x1F, u'2', u'@', SCAN_NULL}, {0x20, u'3', u'#', SCAN_NULL},
    {0x21, u'4', u'$', SCAN_NULL}, {0x22, u'5', u'%', SCAN_NULL}, {0x23, u'6', u'^', SCAN_NULL},
    {0x24, u'7', u'&', SCAN_NULL}, {0x25, u'8', u'*', SCAN_NULL}, {0x26, u'9', u'(', SCAN_NULL},
    {0x27, u'0', u')', SCAN_NULL}, {0x28, u'\r', u'\r', SCAN_NULL}, {0x29, 0, 0, SCAN_ESC},
    {0x2A, 0x08, 0x08, SCAN_NULL}, {0x2B, u'\t', u'\t', SCAN_NULL}, {0x2C, u' ', u' ', SCAN_NULL},
    {0x2D, u'-', u'_', SCAN_NULL}, {0x2E, u'=', u'+', SCAN_NULL}, {0x2F, u'[', u'{', SCAN_NULL},
    {0x30, u']', u'}', SCAN_NULL}, {0x31, u'\\', u'|', SCAN_NULL}, {0x33, u';', u':', SCAN_NULL},
    {0x34, u'\'', u'"', SCAN_NULL}, {0x35, u'`', u'~', SCAN_NULL}, {0x36, u',', u'<', SCAN_NULL},
    {0x37, u'.', u'>', SCAN_NULL}, {0x38, u'/', u'?', SCAN_NULL}, {0x3A, 0, 0, SCAN_F1},
    {0x3B, 0, 0, SCAN_F2}, {0x3C, 0, 0, SCAN_F3}, {0x3D, 0, 0, SCAN_F4},
    {0x3E, 0, 0, SCAN_F5}, {0x3F, 0, 0, SCAN_F6}, {0x40, 0, 0, SCAN_F7},
    {0x41, 0, 0, SCAN_F8}, {0x42, 0, 0, SCAN_F9}, {0x43, 0, 0, SCAN_F10},
    {0x44, 0, 0, SCAN_F11}, {0x45, 0, 0, SCAN_F12}, {0x48, 0, 0, SCAN_PAUSE},
    {0x49, 0, 0, SCAN_INSERT}, {0x4A, 0, 0, SCAN_HOME}, {0x4B, 0, 0, SCAN_PAGE_UP},
    {0x4C, 0, 0, SCAN_DELETE}, {0x4D, 0, 0, SCAN_END}, {0x4E, 0, 0, SCAN_PAGE_DOWN},
    {0x4F, 0, 0, SCAN_RIGHT}, {0x50, 0, 0, SCAN_LEFT}, {0x51, 0, 0, SCAN_DOWN},
    {0x52, 0, 0, SCAN_UP},
};
// clang-format on

// Letters a-z are usages 0x04-0x1D; built once into the table's own form.
constexpr std::array<HidKey, 26> Letters() {
  std::array<HidKey, 26> letters{};
  for (UINT8 i = 0; i < 26; ++i)
    letters[i] = {static_cast<UINT8>(0x04 + i), static_cast<CHAR16>(u'a' + i), static_cast<CHAR16>(u'A' + i),
                  SCAN_NULL};
  return letters;
}
constexpr std::array<HidKey, 26> kLetters = Letters();

struct ModifierBit {
  UINT8 modifier;
  UINT32 shift_state;
};
// Used in both directions, so each modifier needs exactly one row with a single bit on either
// side.
constexpr ModifierBit kModifiers[] = {
    {kHidLeftControl, EFI_LEFT_CONTROL_PRESSED},   {kHidLeftShift, EFI_LEFT_SHIFT_PRESSED},
    {kHidLeftAlt, EFI_LEFT_ALT_PRESSED},           {kHidLeftGui, EFI_LEFT_LOGO_PRESSED},
    {kHidRightControl, EFI_RIGHT_CONTROL_PRESSED}, {kHidRightShift, EFI_RIGHT_SHIFT_PRESSED},
    {kHidRightAlt, EFI_RIGHT_ALT_PRESSED},         {kHidRightGui, EFI_RIGHT_LOGO_PRESSED},
};

}  // namespace

// Usage 0x05 gives index 1, the letter b. The result is null for usages in neither table, among
// them the lock keys 0x39, 0x47 and 0x53.
const HidKey* HidKeyByUsage(UINT8 usage) {
  if (usage >= 0x04 && usage <= 0x1D) return &kLetters[usage - 0x04];
  for (const HidKey& key : kKeys)
    if (key.usage == usage) return &key;
  return nullptr;
}

// `shifted` must not be null; it is left false when no key matches.
const HidKey* HidKeyFor(const EFI_INPUT_KEY& key, bool* shifted) {
  *shifted = false;
  auto match = [&](const HidKey& k) {
    // A character decides alone and the scan code is then ignored. '!' matches the shifted side of
    // usage 0x1E and sets *shifted; '1' matches the plain side of the same key.
    if (key.UnicodeChar != 0) {
      if (k.unicode == key.UnicodeChar) return true;
      if (k.shifted == key.UnicodeChar && k.unicode != k.shifted) {
        *shifted = true;
        return true;
      }
      return false;
    }
    // Character keys carry SCAN_NULL, so without the test for a zero character an empty key would
    // match the letter a. As it is, an empty key matches nothing.
    return k.unicode == 0 && k.scan_code == key.ScanCode;
  };
  for (const HidKey& k : kLetters)
    if (match(k)) return &k;
  for (const HidKey& k : kKeys)
    if (match(k)) return &k;
  return nullptr;
}

// Left and right keys stay distinct: 0x22 gives both the left and the right Shift bits.
UINT32 ShiftStateOfModifiers(UINT8 modifiers) {
  UINT32 state = 0;
  for (const ModifierBit& m : kModifiers)
    if ((modifiers & m.modifier) != 0) state |= m.shift_state;
  return state;
}

// Shift-state bits with no row in the table, such as EFI_SHIFT_STATE_VALID, are dropped.
UINT8 ModifiersOfShiftState(UINT32 shift_state) {
  UINT8 modifiers = 0;
  for (const ModifierBit& m : kModifiers)
    if ((shift_state & m.shift_state) != 0) modifiers |= m.modifier;
  return modifiers;
}

}  // namespace emulator
