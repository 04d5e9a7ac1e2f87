/*
 * Converts single parameters between UTF-16 text and binary values, with a parser and a text
 * function for most kinds: numbers, GUIDs, byte strings, EISA ids and IP addresses. Parsers report
 * malformed text through their result, and several treat empty text as zero so that parameters can
 * be left out. The text functions build on a shared hex digit writer and produce text that the
 * matching parser accepts. Further helpers look up keywords, strip quotes and decide whether a
 * string can stand as a parameter without breaking the splitting into parameters.
 */
#include "emulator/devicepath/text_fields.h"

#include <cstring>

namespace emulator::devicepath {
namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Exactly `digits` hex digits as one value.
bool ParseFixedHex(std::u16string_view text, size_t digits, UINT64* out) {
  // The length test also bounds the value: callers ask for at most 12 digits, or 48 bits, so the
  // shifts below lose nothing.
  if (text.size() != digits) return false;
  UINT64 value = 0;
  for (char16_t c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = (value << 4) | static_cast<UINT64>(d);
  }
  *out = value;
  return true;
}

}  // namespace

std::optional<UINT64> ParseNumber(std::u16string_view text, UINT64 max) {
  // An omitted number means 0, which lets node texts leave out trailing parameters.
  if (text.empty()) return 0;
  unsigned base = 10;
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
    // A bare "0x" is an error, although wholly empty text is 0.
    if (text.empty()) return std::nullopt;
  }
  // The limit is tested before each digit is added. With max 255, "256" fails at the 6, because 25
  // is more than (255 - 6) / 10 = 24, while "255" passes, because 25 is not more than (255 - 5) /
  // 10 = 25.
  UINT64 value = 0;
  for (char16_t c : text) {
    int d = HexDigit(c);
    // HexDigit also accepts letters, so the base test is what rejects "1A" as a decimal number.
    if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
    // Refuse what would wrap or exceed the field, rather than store a truncated value.
    if (value > (max - static_cast<UINT64>(d)) / base) return std::nullopt;
    value = value * base + static_cast<UINT64>(d);
  }
  return value;
}

bool ParseGuid(std::u16string_view text, EFI_GUID* out) {
  // Checks the 8-4-4-4-12 shape first, so the fixed substr positions below are in range. Braces
  // around the GUID are not accepted.
  if (text.size() != 36 || text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-')
    return false;
  UINT64 d1, d2, d3, d4, d5;
  if (!ParseFixedHex(text.substr(0, 8), 8, &d1) || !ParseFixedHex(text.substr(9, 4), 4, &d2) ||
      !ParseFixedHex(text.substr(14, 4), 4, &d3) || !ParseFixedHex(text.substr(19, 4), 4, &d4) ||
      !ParseFixedHex(text.substr(24, 12), 12, &d5))
    return false;
  out->Data1 = static_cast<UINT32>(d1);
  out->Data2 = static_cast<UINT16>(d2);
  out->Data3 = static_cast<UINT16>(d3);
  // The last two groups are byte sequences in text order, so they are stored highest byte first:
  // C93B becomes C9, 3B. The first three groups are stored as integers.
  out->Data4[0] = static_cast<UINT8>(d4 >> 8);
  out->Data4[1] = static_cast<UINT8>(d4);
  for (int i = 0; i < 6; ++i) out->Data4[2 + i] = static_cast<UINT8>(d5 >> (8 * (5 - i)));
  return true;
}

bool ParseHexBytes(std::u16string_view text, std::vector<UINT8>* out) {
  // Each byte takes two digits. Empty text passes and gives an empty vector.
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    UINT64 byte;
    // On a bad digit the output keeps the bytes decoded so far, so callers must not use it after a
    // failure.
    if (!ParseFixedHex(text.substr(i, 2), 2, &byte)) return false;
    out->push_back(static_cast<UINT8>(byte));
  }
  return true;
}

bool ParseEisaId(std::u16string_view text, UINT32* out) {
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // Three letters and four hex digits form an EISA id; text of another shape is read as a plain
  // number at the end.
  if (text.size() == 7 && letter(text[0]) && letter(text[1]) && letter(text[2])) {
    UINT64 product;
    // Text that starts like an id but has a bad digit fails here and is not retried as a number.
    if (!ParseFixedHex(text.substr(3), 4, &product)) return false;
    UINT32 compressed = 0;
    for (int i = 0; i < 3; ++i) {
      char16_t c = text[i] >= u'a' ? static_cast<char16_t>(text[i] - u'a' + u'A') : text[i];
      // Packs each letter into 5 bits with A as 1. PNP is 16, 14, 16, which gives 0x41D0, and
      // PNP0A03 becomes 0x0A0341D0 with the product number in the upper half.
      compressed = (compressed << 5) | static_cast<UINT32>(c - u'A' + 1);
    }
    *out = (static_cast<UINT32>(product) << 16) | compressed;
    return true;
  }
  return ParseNumber(text, out);
}

bool ParseIpv4(std::u16string_view text, UINT8 address[4], UINT16* port) {
  std::memset(address, 0, 4);
  *port = 0;
  if (text.empty()) return true;
  size_t colon = text.find(u':');
  if (colon != std::u16string_view::npos) {
    // A colon with nothing after it is refused explicitly, because ParseNumber would take the
    // empty text as port 0.
    if (colon + 1 == text.size() || !ParseNumber(text.substr(colon + 1), port)) return false;
    text = text.substr(0, colon);
  }
  for (int i = 0; i < 4; ++i) {
    size_t dot = text.find(u'.');
    // The fourth part is all the remaining text, so a fifth part as in 1.2.3.4.5 leaves "4.5" here
    // and fails the digit test on its dot.
    std::u16string_view part = i < 3 ? text.substr(0, dot) : text;
    if (i < 3 && dot == std::u16string_view::npos) return false;
    // Each part is a decimal byte; "0x" forms and empty parts are not addresses.
    if (part.empty() || part.size() > 3 || part.find_first_not_of(u"0123456789") != std::u16string_view::npos)
      return false;
    if (!ParseNumber(part, &address[i])) return false;
    if (i < 3) text.remove_prefix(dot + 1);
  }
  return true;
}

// Parses the groups on each side of "::" separately, then fills the gap between them with zeros.
// Without "::" the whole text is the head and must hold all eight groups. Empty text gives the
// all-zero address.
bool ParseIpv6(std::u16string_view text, UINT8 address[16]) {
  std::memset(address, 0, 16);
  if (text.empty()) return true;
  UINT16 head[8], tail[8];
  size_t headCount = 0, tailCount = 0;
  bool compressed = false;
  size_t gap = text.find(u"::");
  std::u16string_view parts[2] = {text, {}};
  if (gap != std::u16string_view::npos) {
    compressed = true;
    parts[0] = text.substr(0, gap);
    parts[1] = text.substr(gap + 2);
    // Two gaps would leave their lengths ambiguous. A triple colon gets past this test but leaves
    // an empty group, which the lambda below refuses.
    if (parts[1].find(u"::") != std::u16string_view::npos) return false;
  }
  auto groups = [](std::u16string_view part, UINT16* values, size_t* count) {
    // An empty side is valid, as in "::1" or "fe80::".
    if (part.empty()) return true;
    while (true) {
      size_t colon = part.find(u':');
      std::u16string_view group = part.substr(0, colon);
      // The count test keeps the write below inside the 8-element arrays.
      if (group.empty() || group.size() > 4 || *count == 8) return false;
      UINT64 value;
      if (!ParseFixedHex(group, group.size(), &value)) return false;
      values[(*count)++] = static_cast<UINT16>(value);
      if (colon == std::u16string_view::npos) return true;
      part.remove_prefix(colon + 1);
    }
  };
  if (!groups(parts[0], head, &headCount) || !groups(parts[1], tail, &tailCount)) return false;
  // "::" has to stand for at least one group, hence at most 7 written ones beside it.
  if (compressed ? headCount + tailCount > 7 : headCount != 8) return false;
  UINT16 all[8] = {};
  for (size_t i = 0; i < headCount; ++i) all[i] = head[i];
  // The tail is aligned to the end: fe80::1 puts 0xFE80 in group 0 and 1 in group 7, with zeros
  // between.
  for (size_t i = 0; i < tailCount; ++i) all[8 - tailCount + i] = tail[i];
  for (int i = 0; i < 8; ++i) {
    // Addresses are kept in network order, high byte first, unlike the little-endian numbers in a
    // node.
    address[2 * i] = static_cast<UINT8>(all[i] >> 8);
    address[2 * i + 1] = static_cast<UINT8>(all[i]);
  }
  return true;
}

std::u16string_view Unquote(std::u16string_view text) {
  // The minimum of 2 keeps a lone quote mark, which is both front and back, from being stripped.
  if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') return text.substr(1, text.size() - 2);
  return text;
}

bool ParseAscii(std::u16string_view text, std::string* out) {
  out->clear();
  for (char16_t c : text) {
    // Zero is refused along with non-ASCII characters, since it would end a zero-terminated string
    // early.
    if (c == 0 || c >= 0x80) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

// Exact, case-sensitive comparison; callers use the returned index as the value to store.
std::optional<size_t> FindKeyword(std::u16string_view text, std::span<const std::u16string_view> words) {
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == text) return i;
  return std::nullopt;
}

bool IsPlainParameter(std::string_view text) {
  // NodeParams trims spaces at the ends of a parameter, so such text would not come back
  // unchanged.
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
  // Commas, parentheses and quotes would be taken as structure by NodeParams. Bytes from 0x80 up
  // are refused whether char is signed or not: they are either negative or above 0x7E.
  for (char c : text)
    if (c < 0x20 || c > 0x7E || c == ',' || c == '(' || c == ')' || c == '"') return false;
  return true;
}

bool IsQuotableParameter(std::u16string_view text) {
  // Inside quotes, commas and parentheses are harmless, but another quote would end the quoted
  // part.
  for (char16_t c : text)
    if (c < 0x20 || c == u'"') return false;
  return true;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

namespace {

// Digits are collected lowest first and then appended in reverse. The buffer holds the 16 digits
// of a 64-bit value, so minDigits must not exceed 16. The do loop gives zero its one digit.
void AppendHexDigits(std::u16string& out, UINT64 value, int minDigits) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  char16_t buffer[16];
  int n = 0;
  do {
    buffer[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n < minDigits) buffer[n++] = u'0';
  while (n > 0) out.push_back(buffer[--n]);
}

}  // namespace

std::u16string Hex(UINT64 value) {
  std::u16string text = u"0x";
  AppendHexDigits(text, value, 1);
  return text;
}

std::u16string Decimal(UINT64 value) {
  // 20 digits are enough for the largest 64-bit value.
  char16_t buffer[20];
  int n = 0;
  do {
    buffer[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::u16string text;
  while (n > 0) text.push_back(buffer[--n]);
  return text;
}

std::u16string GuidText(const EFI_GUID& guid) {
  std::u16string text;
  AppendHexDigits(text, guid.Data1, 8);
  text += u'-';
  AppendHexDigits(text, guid.Data2, 4);
  text += u'-';
  AppendHexDigits(text, guid.Data3, 4);
  text += u'-';
  for (int i = 0; i < 8; ++i) {
    // Splits the eight bytes of Data4 into groups of 2 and 6, the last two groups that ParseGuid
    // expects.
    if (i == 2) text += u'-';
    AppendHexDigits(text, guid.Data4[i], 2);
  }
  return text;
}

std::u16string HexBytes(std::span<const UINT8> bytes) {
  std::u16string text;
  for (UINT8 byte : bytes) AppendHexDigits(text, byte, 2);
  return text;
}

// Reverses the packing in ParseEisaId: 0x0A0341D0 gives the codes 16, 14, 16 and so PNP, then 0A03
// from the upper half.
std::u16string EisaIdText(UINT32 id) {
  UINT32 compressed = id & 0xFFFF;
  char16_t letters[3];
  for (int i = 0; i < 3; ++i) {
    UINT32 code = (compressed >> (5 * (2 - i))) & 0x1F;
    // Five bits can also hold 0 and 27 to 31, which are no letters. Such an id is printed as a hex
    // number, which ParseEisaId reads back to the same value.
    if (code < 1 || code > 26) return Hex(id);
    letters[i] = static_cast<char16_t>(u'A' + code - 1);
  }
  // Bit 15 is not part of the three letters; an id with it set is not an EISA id.
  if (compressed & 0x8000) return Hex(id);
  std::u16string text(letters, 3);
  AppendHexDigits(text, id >> 16, 4);
  return text;
}

std::u16string Ipv4Text(const UINT8 address[4], UINT16 port) {
  std::u16string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += u'.';
    text += Decimal(address[i]);
  }
  // Port 0 is left out, which matches ParseIpv4 setting the port to 0 when the text has none.
  if (port != 0) text += u":" + Decimal(port);
  return text;
}

// Writes all eight groups without leading zeros and without "::", so the loopback address appears
// as 0:0:0:0:0:0:0:1.
std::u16string Ipv6Text(const UINT8 address[16]) {
  std::u16string text;
  for (int i = 0; i < 8; ++i) {
    if (i > 0) text += u':';
    AppendHexDigits(text, static_cast<UINT64>(address[2 * i] << 8 | address[2 * i + 1]), 1);
  }
  return text;
}

}  // namespace emulator::devicepath
