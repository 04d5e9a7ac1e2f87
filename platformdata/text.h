// Small text helpers for zero-terminated CHAR16 and ASCII strings.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

UINTN StrLen(const CHAR16* text);
UINTN AsciiStrLen(const CHAR8* text);
bool AsciiStrEqual(const CHAR8* a, const CHAR8* b);
// Equal when they differ at most in the case of ASCII letters.
bool AsciiStrEqualNoCase(const CHAR8* a, const CHAR8* b);

// Copies the low byte of each character of `text`, at most `length`
// characters and not past its terminator, into `out` (length + 1 bytes) and
// terminates it.
void AsciiFromUnicode(const CHAR16* text, UINTN length, CHAR8* out);

}  // namespace platformdata
