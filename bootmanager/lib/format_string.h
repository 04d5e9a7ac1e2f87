// The driver's formatter: a wide format string and its arguments into a wide
// string in the caller's buffer, never writing past bufferSize / 2
// characters (terminator included).
//
// Directives: %[flags][width]<directive>, flags in any order:
//   '-' no padding, '+' and ' ' accepted, ',' thousands separators for d,
//   '0' pad with zeros, 'l'/'L' 64-bit argument, '*' width from an argument.
//   d signed, x hexadecimal, X hexadecimal zero-padded to 16 digits,
//   s/S wide string, a ASCII string, c character, g EFI_GUID*, t EFI_TIME*,
//   r EFI_STATUS, %% percent; any other character prints itself. A null
//   string prints "<null string>"; a null GUID or time prints nothing.
// Integers are 32-bit unless flagged 64-bit; hexadecimal digits are upper
// case; numbers are cut to their low-order width characters, so "Boot%04x"
// always gives four digits. Widths above 29 count as 29. A line feed is
// written as carriage return and line feed when both fit.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// The compiler's own argument list, so that one source serves both builds'
// calling conventions.
typedef __builtin_va_list VA_LIST;

// Characters written including the terminator; 0 when the buffer cannot
// hold even the terminator.
UINTN FormatString(CHAR16* buffer, UINTN bufferSize, const CHAR16* format, VA_LIST arguments);
UINTN PrintToBuffer(CHAR16* buffer, UINTN bufferSize, const CHAR16* format, ...);

// The registry form of a GUID, "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx": its 16
// digit pairs in text order are these bytes of EFI_GUID (Data1 to Data3 are
// stored least significant byte first), with a '-' before pairs 4, 6, 8, 10.
inline constexpr UINT8 kGuidByteOfPair[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr bool GuidTextDashBefore(UINTN pair) { return pair >= 4 && pair <= 10 && pair % 2 == 0; }

// The registry form with upper-case digits, 8BE4DF61-93CA-11D2-AA0D-00E098032B8C;
// characters written without the terminator.
UINTN FormatGuid(const EFI_GUID* guid, CHAR16* buffer, UINTN bufferSize);

// The status text ("Not Found", "Warning Write Failure", ...), or for a value
// without one its low 32 bits as 16 hexadecimal digits; characters written
// without the terminator.
UINTN FormatStatus(EFI_STATUS status, CHAR16* buffer, UINTN bufferSize);

}  // namespace bootmanager
