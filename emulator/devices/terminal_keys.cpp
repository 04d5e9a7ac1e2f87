/*
 * Turns the start of a byte string into at most one key and reports how many bytes that used,
 * keeping no state between calls. DecodeTerminalKey sorts by the first byte: plain bytes are
 * handled on the spot, multi-byte characters go to DecodeUtf8 and ESC [ sequences to DecodeCsi.
 * The lookup tables turn a final byte into a scan code. Each path ends in Produce, which settles
 * whether there is a key, so a caller can simply advance by the result and call again.
 */
#include "emulator/devices/terminal_keys.h"

#include "uefi/protocols/simple_text_output.h"

namespace emulator {
namespace {

constexpr char kEsc = 0x1B;

struct Mapping {
  char byte;
  UINT16 scan;
};

constexpr Mapping kCsiFinal[] = {{'A', SCAN_UP},   {'B', SCAN_DOWN}, {'C', SCAN_RIGHT},
                                 {'D', SCAN_LEFT}, {'H', SCAN_HOME}, {'F', SCAN_END}};
constexpr Mapping kPcAnsiFinal[] = {
    {'K', SCAN_END}, {'@', SCAN_INSERT}, {'X', SCAN_DELETE}, {'I', SCAN_PAGE_UP}, {'G', SCAN_PAGE_DOWN},
    {'M', SCAN_F1},  {'N', SCAN_F2},     {'O', SCAN_F3},     {'P', SCAN_F4},      {'Q', SCAN_F5},
    {'R', SCAN_F6},  {'S', SCAN_F7},     {'T', SCAN_F8},     {'U', SCAN_F9},      {'V', SCAN_F10}};
constexpr Mapping kVt100O[] = {{'P', SCAN_F1}, {'Q', SCAN_F2}, {'R', SCAN_F3}, {'S', SCAN_F4}};
constexpr Mapping kVt100PlusEsc[] = {
    {'1', SCAN_F1},     {'2', SCAN_F2},      {'3', SCAN_F3},       {'4', SCAN_F4},  {'5', SCAN_F5},
    {'6', SCAN_F6},     {'7', SCAN_F7},      {'8', SCAN_F8},       {'9', SCAN_F9},  {'0', SCAN_F10},
    {'!', SCAN_F11},    {'@', SCAN_F12},     {'h', SCAN_HOME},     {'k', SCAN_END}, {'+', SCAN_INSERT},
    {'-', SCAN_DELETE}, {'?', SCAN_PAGE_UP}, {'/', SCAN_PAGE_DOWN}};

// SCAN_NULL doubles as "not found", so no table entry may map to it.
template <size_t N>
UINT16 Find(const Mapping (&table)[N], char byte) {
  for (const Mapping& m : table)
    if (m.byte == byte) return m.scan;
  return SCAN_NULL;
}

// The keys of ESC [ n ~.
UINT16 TildeKey(UINT32 n) {
  switch (n) {
    case 1:
      return SCAN_HOME;
    case 2:
      return SCAN_INSERT;
    case 3:
      return SCAN_DELETE;
    case 4:
      return SCAN_END;
    case 5:
      return SCAN_PAGE_UP;
    case 6:
      return SCAN_PAGE_DOWN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      // Relies on F1 to F5 having consecutive scan codes: 13 gives SCAN_F1 + 2, which is F3.
      return static_cast<UINT16>(SCAN_F1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      // The numbering skips 16, so F6 starts again from 17: 21 gives SCAN_F6 + 4, which is F10.
      return static_cast<UINT16>(SCAN_F6 + (n - 17));
    case 23:
      return SCAN_F11;
    case 24:
      return SCAN_F12;
    default:
      return SCAN_NULL;
  }
}

// Without a scan code or character there is no key, and *key is left untouched; the bytes still
// count as taken.
size_t Produce(size_t taken, UINT16 scan, CHAR16 ch, EFI_INPUT_KEY* key, bool* has_key) {
  *has_key = scan != SCAN_NULL || ch != 0;
  if (*has_key) *key = {scan, ch};
  return taken;
}

size_t DecodeCsi(std::string_view bytes, TerminalType type, EFI_INPUT_KEY* key, bool* has_key) {
  // ESC [ then parameter bytes (digits, ';') and one final byte.
  UINT32 number = 0;
  bool has_number = false;
  for (size_t i = 2; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c >= '0' && c <= '9') {
      // Growth stops once the number reaches 1000, so it never exceeds 9999 and cannot overflow
      // however many digits arrive.
      if (number < 1000) number = number * 10 + static_cast<UINT32>(c - '0');
      has_number = true;
      continue;
    }
    if (c == ';') continue;
    // A letter counts only when no digits came before it: ESC [ A is Up, while ESC [ 1 A is
    // consumed whole and gives no key.
    UINT16 scan = SCAN_NULL;
    if (c == '~') {
      scan = TildeKey(number);
    } else if (!has_number) {
      scan = Find(kCsiFinal, c);
      if (scan == SCAN_NULL && type == TerminalType::PcAnsi) scan = Find(kPcAnsiFinal, c);
    }
    // i is the index of the final byte, so i + 1 covers the whole sequence: ESC [ 5 ~ ends at
    // index 3 and takes 4 bytes.
    return Produce(i + 1, scan, 0, key, has_key);
  }
  return Produce(bytes.size(), SCAN_NULL, 0, key, has_key);  // cut short: dropped
}

size_t DecodeUtf8(std::string_view bytes, EFI_INPUT_KEY* key, bool* has_key) {
  auto lead = static_cast<UINT8>(bytes[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0) return Produce(1, SCAN_NULL, 0, key, has_key);  // a stray continuation byte
  if (bytes.size() < length) return Produce(bytes.size(), SCAN_NULL, 0, key, has_key);
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 94 80 starts as 2, becomes 0x94 and ends as 0x2500.
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<UINT8>(bytes[i]);
    // Only the bytes before the bad one are taken, so it starts the next key: C3 41 drops C3, and
    // the next call gives 'A'.
    if ((next & 0xC0) != 0x80) return Produce(i, SCAN_NULL, 0, key, has_key);
    c = (c << 6) | (next & 0x3F);
  }
  // Characters beyond UCS-2 have no CHAR16.
  return Produce(length, SCAN_NULL, c <= 0xFFFF ? static_cast<CHAR16>(c) : 0, key, has_key);
}

}  // namespace

size_t DecodeTerminalKey(std::string_view bytes, TerminalType type, EFI_INPUT_KEY* key, bool* has_key) {
  *has_key = false;
  if (bytes.empty()) return 0;
  auto b0 = static_cast<UINT8>(bytes[0]);
  if (b0 != kEsc) {
    if (b0 == 0x7F || b0 == 0x08) return Produce(1, SCAN_NULL, CHAR_BACKSPACE, key, has_key);
    if (b0 == 0x0D || b0 == 0x0A || b0 == 0x09) return Produce(1, SCAN_NULL, b0, key, has_key);
    if (b0 < 0x20) return Produce(1, SCAN_NULL, 0, key, has_key);
    if (b0 >= 0x80 && type == TerminalType::VtUtf8) return DecodeUtf8(bytes, key, has_key);
    // For types other than VT-UTF8, a byte from 0x80 up becomes the character with the same
    // number.
    return Produce(1, SCAN_NULL, b0, key, has_key);
  }
  if (bytes.size() == 1) return Produce(1, SCAN_ESC, 0, key, has_key);
  char b1 = bytes[1];
  if (b1 == '[') return DecodeCsi(bytes, type, key, has_key);
  // PC-ANSI has no ESC O keys; there the pair falls through to Escape, followed by the letter O.
  if (b1 == 'O' && type != TerminalType::PcAnsi) {
    if (bytes.size() == 2) return Produce(2, SCAN_NULL, 0, key, has_key);
    return Produce(3, Find(kVt100O, bytes[2]), 0, key, has_key);
  }
  if (type == TerminalType::Vt100Plus) {
    UINT16 scan = Find(kVt100PlusEsc, b1);
    if (scan != SCAN_NULL) return Produce(2, scan, 0, key, has_key);
  }
  // Only the ESC is taken, so the byte after it is decoded as its own key: ESC x gives Escape and
  // then 'x'.
  return Produce(1, SCAN_ESC, 0, key, has_key);
}

}  // namespace emulator
