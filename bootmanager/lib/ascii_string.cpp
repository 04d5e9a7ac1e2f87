/*
 * Measures, copies and widens zero-terminated 8-bit strings and decodes single hex digits, keeping
 * no state between calls.
 */
#include "lib/ascii_string.h"

namespace bootmanager {

UINTN AsciiStrLength(const CHAR8* s) {
  UINTN length = 0;
  while (s[length] != 0) ++length;
  return length;
}

CHAR8* AsciiStrCopy(CHAR8* destination, const CHAR8* source) {
  // The increment also runs for the terminator, so copying "en" returns destination + 3.
  while ((*destination++ = *source++) != 0) {
  }
  return destination;
}

void AsciiToWide(const CHAR8* source, CHAR16* destination) {
  if (source == nullptr || destination == nullptr) return;
  constexpr UINTN kMaxCharacters = 255;
  // Going through UINT8 keeps byte 0xE9 as 0x00E9 even where CHAR8 is signed.
  for (UINTN i = 0; i < kMaxCharacters && source[i] != 0; ++i) destination[i] = static_cast<UINT8>(source[i]);
}

bool HexCharValue(UINT8* out, CHAR16 ch) {
  if (ch >= u'0' && ch <= u'9') {
    *out = static_cast<UINT8>(ch - u'0');
  } else if (ch >= u'A' && ch <= u'F') {
    *out = static_cast<UINT8>(ch - u'A' + 10);
  } else if (ch >= u'a' && ch <= u'f') {
    *out = static_cast<UINT8>(ch - u'a' + 10);
  } else {
    return false;
  }
  return true;
}

}  // namespace bootmanager
