/*
 * Converts GUIDs between registry text and the 16 stored bytes. The first three fields are stored
 * little-endian, so ParseGuid and FormatGuid apply the same byte swap in opposite directions, and
 * text that parses comes back in upper case.
 */
#include "firmware/tools/guid.h"

#include <cstdio>
#include <cstring>

namespace firmware {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  // Text byte order of each field; the first three fields are stored
  // little-endian, the last eight bytes as written.
  static constexpr int kStoredIndex[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  Guid guid;
  // The length check above keeps pos + 1 in range: 16 digit pairs and 4 dashes make exactly 36
  // characters.
  size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int high = HexValue(text[pos]);
    const int low = HexValue(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "8C8CE578-..." the first pair, 8C, goes to bytes[3] and the fourth, 78, to bytes[0].
    guid.bytes[kStoredIndex[i]] = static_cast<uint8_t>(high << 4 | low);
    pos += 2;
  }
  return guid;
}

std::optional<std::vector<Guid>> ParseGuidList(std::string_view text) {
  std::vector<Guid> list;
  for (;;) {
    const size_t comma = text.find(',');
    // Without a comma substr takes the whole rest. A trailing comma leaves empty text, which fails
    // here.
    const auto guid = ParseGuid(text.substr(0, comma));
    if (!guid) return std::nullopt;
    list.push_back(*guid);
    if (comma == std::string_view::npos) return list;
    text.remove_prefix(comma + 1);
  }
}

std::string FormatGuid(const Guid& g) {
  const auto& b = g.bytes;
  // 36 characters and the terminator.
  char text[37];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

Guid ReadGuid(const uint8_t* at) {
  Guid guid;
  std::memcpy(guid.bytes.data(), at, 16);
  return guid;
}

}  // namespace firmware
