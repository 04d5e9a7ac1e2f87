/*
 * Splits the raw section into a newly allocated version string and a date rearranged from the
 * build time stamp. Reads go through a ByteView, and the outputs are written only once no check
 * can fail any more.
 */
#include "byte_view.h"
#include "memory.h"
#include "smbios/bios_version_file.h"

namespace platformdata {
namespace {

constexpr UINTN kVersionOffset = 8;
constexpr UINTN kDateEnd = 64;
// Byte offsets of month, day and two-digit year.
constexpr UINTN kDateCharacters[] = {56, 58, 0, 60, 62, 0, 52, 54};

}  // namespace

bool ParseBiosVersionSection(const UINT8* section, UINTN size, CHAR16** version,
                             CHAR16 (&date)[kBiosDateLength + 1]) {
  const ByteView data(section, size);
  // Covers the date characters, whose last offset is 62, so the date reads below stay inside the
  // section.
  if (!data.Fits(0, kDateEnd)) return false;
  UINTN length = 0;
  for (UINT16 c = 1;; ++length) {
    if (!data.Read16(kVersionOffset + 2 * length, &c)) return false;  // no terminator inside the section
    if (c == 0) break;
  }
  // The extra character stays zero from the allocation and terminates the text.
  auto text = AllocateOwned<CHAR16>((length + 1) * sizeof(CHAR16));
  if (!text) return false;
  for (UINTN i = 0; i < length; ++i) {
    UINT16 c = 0;
    data.Read16(kVersionOffset + 2 * i, &c);
    text[i] = static_cast<CHAR16>(c);
  }
  // An offset of 0 marks a slash. For a time stamp 2406101530 the offsets pick 06, 10 and 24,
  // giving "06/10/24".
  for (UINTN i = 0; i < kBiosDateLength; ++i) {
    UINT16 c = u'/';
    if (kDateCharacters[i] != 0) data.Read16(kDateCharacters[i], &c);
    date[i] = static_cast<CHAR16>(c);
  }
  date[kBiosDateLength] = 0;
  *version = text.Release();
  return true;
}

}  // namespace platformdata
