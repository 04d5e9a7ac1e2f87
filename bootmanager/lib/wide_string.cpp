/*
 * Basic operations on zero-terminated 16-bit strings, working one code unit at a time without
 * locale or case rules. Apart from the bounded size lookup, they expect non-null, terminated
 * strings.
 */
#include "lib/wide_string.h"

namespace bootmanager {

UINTN WideStrLength(const CHAR16* s) {
  UINTN length = 0;
  while (s[length] != 0) ++length;
  return length;
}

UINTN WideStrSize(const CHAR16* s) { return (WideStrLength(s) + 1) * sizeof(CHAR16); }

CHAR16* WideStrCopy(CHAR16* destination, const CHAR16* source) {
  UINTN i = 0;
  do {
    destination[i] = source[i];
  } while (source[i++] != 0);
  return destination;
}

INTN WideStrCompare(const CHAR16* a, const CHAR16* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return static_cast<INTN>(*a) - static_cast<INTN>(*b);
}

INTN WideStrCompareN(const CHAR16* a, const CHAR16* b, UINTN n) {
  for (; n != 0; --n, ++a, ++b)
    if (*a != *b || *a == 0) return static_cast<INTN>(*a) - static_cast<INTN>(*b);
  return 0;
}

const CHAR16* WideStrFind(const CHAR16* haystack, const CHAR16* needle) {
  const UINTN needleLength = WideStrLength(needle);
  for (;; ++haystack) {
    // A haystack shorter than the needle mismatches at its terminator, so the comparison never
    // reads past it.
    if (WideStrCompareN(haystack, needle, needleLength) == 0) return haystack;
    // Tested after the comparison, so an empty needle matches even in an empty haystack.
    if (*haystack == 0) return nullptr;
  }
}

void WideStrTrim(CHAR16* s, CHAR16 ch) {
  UINTN start = 0;
  while (s[start] != 0 && s[start] == ch) ++start;
  // For two spaces, "a b" and one space, start is 2 and end drops from 6 to 5, leaving 3 units. If
  // every unit is `ch`, end equals start and the result is empty.
  UINTN end = start + WideStrLength(s + start);
  while (end > start && s[end - 1] == ch) --end;
  UINTN i = 0;
  for (; start + i < end; ++i) s[i] = s[start + i];
  s[i] = 0;
}

UINTN WideStrSizeBounded(const CHAR16* s, UINTN maxSize) {
  if (s == nullptr) return 0;
  // An odd trailing byte is ignored: 7 bytes hold 3 units.
  const UINTN units = maxSize / sizeof(CHAR16);
  for (UINTN i = 0; i < units; ++i) {
    CHAR16 unit;
    // The buffer need not be aligned for CHAR16 (a name inside a variable).
    __builtin_memcpy(&unit, reinterpret_cast<const UINT8*>(s) + i * sizeof(CHAR16), sizeof(unit));
    if (unit == 0) return (i + 1) * sizeof(CHAR16);
  }
  return 0;
}

}  // namespace bootmanager
