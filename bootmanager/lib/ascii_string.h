// 8-bit zero-terminated strings ("PlatformLangCodes", SMBIOS strings) and
// their widening to UCS-2.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// Characters before the terminator.
UINTN AsciiStrLength(const CHAR8* s);
// Copies `source` and its terminator; returns the address just past the
// copied terminator, where a following string can be appended.
CHAR8* AsciiStrCopy(CHAR8* destination, const CHAR8* source);
// Widens at most 255 characters of `source` into `destination` and writes no
// terminator: callers pass a zeroed destination of at least 256 units. Does
// nothing when either pointer is null.
void AsciiToWide(const CHAR8* source, CHAR16* destination);
// For '0'-'9', 'A'-'F' and 'a'-'f' stores the digit value and returns true.
bool HexCharValue(UINT8* out, CHAR16 ch);

}  // namespace bootmanager
