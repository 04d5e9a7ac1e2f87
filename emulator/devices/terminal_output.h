// The bytes a serial terminal is sent for text output: ANSI escape sequences
// for colours, cursor and clearing, and the characters of the text in the
// terminal's character set. VT-UTF8 gets UTF-8; the other types get ASCII,
// with box-drawing, block and arrow characters drawn from ASCII look-alikes
// and '?' for the rest.
#pragma once

#include <string>
#include <string_view>

#include "emulator/devices/terminal_type.h"

namespace emulator {

bool TerminalCanShow(CHAR16 ch, TerminalType type);
std::string EncodeTerminalText(std::u16string_view text, TerminalType type);

// ESC [ 0 or 1 ; 3x ; 4x m for a text attribute (bold for the bright colours).
std::string AttributeEscape(UINTN attribute);
// ESC [ row ; column H, both counted from 1 by the terminal.
std::string CursorEscape(UINTN column, UINTN row);
std::string ClearEscape();
std::string CursorVisibleEscape(bool visible);

}  // namespace emulator
