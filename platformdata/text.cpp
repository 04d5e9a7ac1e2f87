/*
 * Scans strings character by character up to their terminator, so the pointers must be non-null
 * and the compared or measured strings terminated.
 */
#include "text.h"

namespace platformdata {

UINTN StrLen(const CHAR16* text) {
  UINTN length = 0;
  while (text[length] != 0) ++length;
  return length;
}

UINTN AsciiStrLen(const CHAR8* text) {
  UINTN length = 0;
  while (text[length] != 0) ++length;
  return length;
}

bool AsciiStrEqual(const CHAR8* a, const CHAR8* b) {
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  // True only if both strings ended together: "ab" against "abc" compares 0 with 'c'.
  return *a == *b;
}

namespace {
CHAR8 ToLower(CHAR8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<CHAR8>(c - 'A' + 'a') : c; }
}  // namespace

bool AsciiStrEqualNoCase(const CHAR8* a, const CHAR8* b) {
  for (; *a != 0 && ToLower(*a) == ToLower(*b); ++a, ++b) {
  }
  return ToLower(*a) == ToLower(*b);
}

void AsciiFromUnicode(const CHAR16* text, UINTN length, CHAR8* out) {
  UINTN i = 0;
  // U+0141 becomes 'A', and U+0100 becomes a zero that ends the output early.
  for (; i < length && text[i] != 0; ++i) out[i] = static_cast<CHAR8>(text[i] & 0xFF);
  out[i] = 0;
}

}  // namespace platformdata
