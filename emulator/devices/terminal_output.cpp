#include "emulator/devices/terminal_output.h"

#include "emulator/devices/text_screen.h"
#include "uefi/protocols/simple_text_output.h"

namespace emulator {
namespace {

// The ASCII look-alike of a box-drawing, block or arrow character; 0 when there is none.
char LookAlike(CHAR16 ch) {
  switch (ch) {
    case 0x2500:
    case 0x2501:
    case 0x2550:
      return '-';
    case 0x2502:
    case 0x2503:
    case 0x2551:
      return '|';
    case 0x2191:
    case 0x25B2:
      return '^';
    case 0x2193:
    case 0x25BC:
      return 'v';
    case 0x2190:
    case 0x25C4:
      return '<';
    case 0x2192:
    case 0x25BA:
      return '>';
    default:
      break;
  }
  // The switch has already taken the straight lines, so this range catches what is left.
  if (ch >= 0x2500 && ch <= 0x257F) return '+';  // corners, tees and crossings
  if (ch >= 0x2580 && ch <= 0x259F) return '#';  // blocks and shades
  return 0;
}

// EFI colour numbers in ANSI order: EFI counts blue as 1 and red as 4, ANSI the other way round.
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

bool TerminalCanShow(CHAR16 ch, TerminalType type) {
  if (ch >= 0x20 && ch < 0x7F) return true;
  // Surrogates are refused because one alone has no valid UTF-8 form; EncodeTerminalText then
  // sends '?'.
  if (type == TerminalType::VtUtf8) return ch >= 0xA0 && !(ch >= 0xD800 && ch <= 0xDFFF);
  return LookAlike(ch) != 0;
}

std::string EncodeTerminalText(std::u16string_view text, TerminalType type) {
  std::string out;
  for (CHAR16 ch : text) {
    if (ch == CHAR_CARRIAGE_RETURN || ch == CHAR_LINEFEED || ch == CHAR_BACKSPACE) {
      out.push_back(static_cast<char>(ch));
    } else if (ch >= 0x20 && ch < 0x7F) {
      out.push_back(static_cast<char>(ch));
    } else if (ch == CHAR_NULL) {
      continue;
    } else if (type == TerminalType::VtUtf8 && TerminalCanShow(ch, type)) {
      out += Utf8(std::u16string_view(&ch, 1));
    } else {
      char alike = LookAlike(ch);
      out.push_back(alike != 0 ? alike : '?');
    }
  }
  return out;
}

// Attribute 0x1F has the bright bit, foreground 7 and background 1, which gives ESC [1;37;44m. A
// leading 0 turns off boldness left by an earlier attribute.
std::string AttributeEscape(UINTN attribute) {
  std::string escape = "\x1b[";
  escape += (attribute & EFI_BRIGHT) != 0 ? '1' : '0';
  escape += ";3";
  escape += kAnsiColour[attribute & 0x07];
  escape += ";4";
  escape += kAnsiColour[(attribute >> 4) & 0x07];
  escape += 'm';
  return escape;
}

// The row goes first: column 4, row 2 gives ESC [3;5H.
std::string CursorEscape(UINTN column, UINTN row) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string ClearEscape() { return "\x1b[2J"; }

std::string CursorVisibleEscape(bool visible) { return visible ? "\x1b[?25h" : "\x1b[?25l"; }

}  // namespace emulator
