// UCS-2 strings: 16-bit code units ending in a zero unit. A string's size is
// in bytes and counts the terminator: (length + 1) * 2.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

UINTN WideStrLength(const CHAR16* s);
UINTN WideStrSize(const CHAR16* s);
// Copies `source` and its terminator; returns `destination`.
CHAR16* WideStrCopy(CHAR16* destination, const CHAR16* source);
// Difference of the first differing code units; 0 when equal.
INTN WideStrCompare(const CHAR16* a, const CHAR16* b);
// As WideStrCompare over at most `n` code units; 0 once `n` units matched.
INTN WideStrCompareN(const CHAR16* a, const CHAR16* b, UINTN n);
// First occurrence of `needle`, null when absent; an empty needle matches at
// the start of `haystack`.
const CHAR16* WideStrFind(const CHAR16* haystack, const CHAR16* needle);
// Removes every leading and trailing `ch` in place.
void WideStrTrim(CHAR16* s, CHAR16 ch);

// The size in bytes of a wide string stored in a buffer of `maxSize` bytes
// (a variable value, a device-path node): 0 when no terminator lies inside.
UINTN WideStrSizeBounded(const CHAR16* s, UINTN maxSize);

}  // namespace bootmanager
