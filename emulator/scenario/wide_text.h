// Conversions between the UTF-8 text of scenario files and the UCS-2 strings
// and value bytes of UEFI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

// UCS-2 has no surrogates: text with a character beyond U+FFFF, a surrogate
// code point or malformed UTF-8 gives nothing.
std::optional<std::u16string> Utf8ToUcs2(std::string_view text);
// Unpaired surrogates and other non-characters come out as U+FFFD.
std::string Ucs2ToUtf8(std::u16string_view text);

// The bytes of a wide string as a variable holds it: little-endian, with its terminator.
std::vector<UINT8> WideStringBytes(std::u16string_view text);
// The bytes of an ASCII string with its terminator ("PlatformLang" values).
std::vector<UINT8> AsciiStringBytes(std::string_view text);
// UINT16 values little-endian, back to back ("BootOrder" values).
std::vector<UINT8> Uint16ListBytes(const std::vector<UINT16>& values);

}  // namespace emulator
