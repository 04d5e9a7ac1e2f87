// Parameter values of the node texts, in both directions: numbers (0x-hex or decimal),
// GUIDs in registry form, hex byte strings, EISA ids, IP addresses and plain strings.
// Every parser takes the whole parameter text and fails on anything left over.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator::devicepath {

// An unsigned number, hex after "0x"/"0X", decimal otherwise; empty text is 0.
std::optional<UINT64> ParseNumber(std::u16string_view text, UINT64 max);

template <typename T>
bool ParseNumber(std::u16string_view text, T* out) {
  std::optional<UINT64> value = ParseNumber(text, std::numeric_limits<T>::max());
  if (!value) return false;
  *out = static_cast<T>(*value);
  return true;
}

// xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx, hex digits of either case.
bool ParseGuid(std::u16string_view text, EFI_GUID* out);

// Pairs of hex digits, first pair first; empty text is no bytes.
bool ParseHexBytes(std::u16string_view text, std::vector<UINT8>* out);

// "PNP0A03" (three letters and four hex digits) or a number.
bool ParseEisaId(std::u16string_view text, UINT32* out);

// a.b.c.d with an optional ":port"; empty text is 0.0.0.0 port 0.
bool ParseIpv4(std::u16string_view text, UINT8 address[4], UINT16* port);

// Eight groups of hex digits separated by ':', one run of groups may be "::"; empty text is ::.
bool ParseIpv6(std::u16string_view text, UINT8 address[16]);

// The text itself, without surrounding double quotes when it has them.
std::u16string_view Unquote(std::u16string_view text);

// Plain 7-bit text, as ASCII strings inside nodes need it.
bool ParseAscii(std::u16string_view text, std::string* out);

// Index of `text` in `words` (exact, case-sensitive match).
std::optional<size_t> FindKeyword(std::u16string_view text, std::span<const std::u16string_view> words);

// True when `text` reads back as the same parameter unquoted: printable 7-bit characters,
// none that would split or nest ("," "(" ")" and the quote), no spaces at either end.
bool IsPlainParameter(std::string_view text);
// True when `text` reads back inside double quotes: printable, no quote of its own.
bool IsQuotableParameter(std::u16string_view text);

std::u16string Widen(std::string_view ascii);
std::u16string Hex(UINT64 value);      // 0x1F
std::u16string Decimal(UINT64 value);  // 31
std::u16string GuidText(const EFI_GUID& guid);
std::u16string HexBytes(std::span<const UINT8> bytes);  // 0A1B, no prefix
std::u16string EisaIdText(UINT32 id);                   // PNP0A03, or 0x... when not a valid EISA id
std::u16string Ipv4Text(const UINT8 address[4], UINT16 port);
std::u16string Ipv6Text(const UINT8 address[16]);

}  // namespace emulator::devicepath
