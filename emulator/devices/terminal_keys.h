// Key strokes from the bytes a terminal sends.
//
// Every type: printable characters, CR, BS and DEL (both as backspace), the
// cursor keys ESC [ A/B/C/D, Home and End (ESC [ H, ESC [ F) and the
// ESC [ n ~ keys (Home, Insert, Delete, End, Page Up/Down, F1-F12). PC-ANSI
// adds ESC [ K (End), @ (Insert), X (Delete), I and G (Page Up/Down) and
// ESC [ M..V (F1-F10); VT100 adds ESC O P..S (F1-F4); VT100+ adds ESC 1..0
// (F1-F10), ESC ! and ESC @ (F11, F12), ESC h/k (Home/End), ESC +/-
// (Insert/Delete) and ESC ? and ESC / (Page Up/Down). VT-UTF8 sends characters as
// UTF-8. An ESC with nothing after it is the Escape key; an unknown sequence,
// or one cut short by the end of the bytes, is dropped. The bytes of one
// sequence arrive together: a decoder never waits for the rest of one.
#pragma once

#include <string_view>

#include "emulator/devices/terminal_type.h"
#include "uefi/protocols/simple_text_input.h"

namespace emulator {

// Decodes the key at the start of `bytes`: the number of bytes it took (at
// least 1 unless `bytes` is empty), and *has_key with the key in *key when
// there was one (a dropped sequence takes bytes and gives no key).
size_t DecodeTerminalKey(std::string_view bytes, TerminalType type, EFI_INPUT_KEY* key, bool* has_key);

}  // namespace emulator
