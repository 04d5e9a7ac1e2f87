/*
 * Copies booting code's wide strings into owned ones and turns them into printable text for logs.
 */
#include "emulator/hooks/wide_text.h"

namespace emulator {

std::u16string ReadWideText(const CHAR16* text) {
  std::u16string read;
  if (text == nullptr) return read;
  // The limit is tested first, so unit 1024 is never read.
  for (size_t i = 0; i < kMaxWideTextUnits && text[i] != 0; ++i) read.push_back(text[i]);
  return read;
}

std::string NarrowText(std::u16string_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t unit : text) narrow.push_back(unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?');
  return narrow;
}

}  // namespace emulator
