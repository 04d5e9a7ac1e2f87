/*
 * Converts text between UTF-8 and 16-bit units and lays out strings and numbers as value bytes.
 * The two directions treat bad input differently: Utf8ToUcs2 refuses the whole text, while
 * Ucs2ToUtf8 replaces a surrogate and carries on, so it has no failure result. The byte builders
 * take their input as it is and check nothing.
 */
#include "emulator/scenario/wide_text.h"

namespace emulator {

std::optional<std::u16string> Utf8ToUcs2(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else {
      return std::nullopt;  // four-byte forms are beyond UCS-2; anything else is malformed
    }
    // The current index is below the size, so the subtraction cannot wrap; a sequence cut short at
    // the end is refused before any byte past it is read.
    if (extra > text.size() - i - 1) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms would let one character be written several ways.
    if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800)) return std::nullopt;
    if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
    out.push_back(static_cast<char16_t>(code));
    i += extra + 1;
  }
  return out;
}

std::string Ucs2ToUtf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    // Even a valid surrogate pair becomes two U+FFFD, since each unit is converted alone.
    char32_t code = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::vector<UINT8> WideStringBytes(std::u16string_view text) {
  std::vector<UINT8> bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<UINT8>(c));
    bytes.push_back(static_cast<UINT8>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::vector<UINT8> AsciiStringBytes(std::string_view text) {
  std::vector<UINT8> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// No terminator or count is added, so an empty list gives an empty value.
std::vector<UINT8> Uint16ListBytes(const std::vector<UINT16>& values) {
  std::vector<UINT8> bytes;
  for (UINT16 v : values) {
    bytes.push_back(static_cast<UINT8>(v));
    bytes.push_back(static_cast<UINT8>(v >> 8));
  }
  return bytes;
}

}  // namespace emulator
