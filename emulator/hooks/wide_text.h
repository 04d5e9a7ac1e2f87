// Wide strings handed to the emulator by booting code.
#pragma once

#include <string>
#include <string_view>

#include "uefi/base_types.h"

namespace emulator {

// Strings from booting code are read up to their terminator, but never
// further than this many code units.
inline constexpr size_t kMaxWideTextUnits = 1024;

// The string at `text` without its terminator; empty for null.
std::u16string ReadWideText(const CHAR16* text);
// For logs: ASCII code units as they are, every other unit as '?'.
std::string NarrowText(std::u16string_view text);

}  // namespace emulator
