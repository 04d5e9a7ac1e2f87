// Compile-time builders of the HII packages this driver publishes, in the
// form BuildHiiPackageList takes: a u32 holding the package's length plus 4,
// then the package.
#pragma once

#include "uefi/hii.h"

namespace bootmanager {

template <UINTN Size>
struct PrefixedHiiPackage {
  UINT32 Length;  // Size + 4
  UINT8 Bytes[Size];
};

// One string of a string package; ids rise from row to row.
struct HiiStringEntry {
  EFI_STRING_ID Id;
  const CHAR16* Text;
};

namespace hii_build {

constexpr UINTN TextUnits(const CHAR16* text) {
  UINTN units = 0;
  while (text[units] != 0) ++units;
  return units;
}

constexpr UINTN AsciiLength(const char* text) {
  UINTN length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Header: package header, HdrSize, StringInfoOffset, LanguageWindow,
// LanguageName, then the language tag and its terminator.
constexpr UINTN StringHeaderSize(const char* language) { return 46 + AsciiLength(language) + 1; }

template <UINTN Size>
struct Writer {
  UINT8* bytes;
  UINTN at;
  constexpr void U8(UINT8 value) { bytes[at++] = value; }
  constexpr void U16(UINT16 value) {
    U8(static_cast<UINT8>(value));
    U8(static_cast<UINT8>(value >> 8));
  }
  constexpr void U32(UINT32 value) {
    U16(static_cast<UINT16>(value));
    U16(static_cast<UINT16>(value >> 16));
  }
};

}  // namespace hii_build

// Bytes of the string package: a UCS-2 block per string, a SKIP2 block
// over every gap of ids, and the end block.
constexpr UINTN StringPackageSize(const char* language, const HiiStringEntry* strings, UINTN count) {
  UINTN size = hii_build::StringHeaderSize(language);
  UINTN nextId = 1;
  for (UINTN i = 0; i < count; ++i) {
    if (strings[i].Id > nextId) size += 3;
    size += 1 + 2 * (hii_build::TextUnits(strings[i].Text) + 1);
    nextId = strings[i].Id + 1u;
  }
  return size + 1;
}

template <UINTN Size>
constexpr PrefixedHiiPackage<Size> BuildStringPackage(const char* language, const HiiStringEntry* strings,
                                                      UINTN count) {
  PrefixedHiiPackage<Size> package{};
  package.Length = Size + 4;
  hii_build::Writer<Size> out{package.Bytes, 0};
  const UINTN headerSize = hii_build::StringHeaderSize(language);
  out.U16(static_cast<UINT16>(Size));
  out.U8(static_cast<UINT8>(Size >> 16));
  out.U8(EFI_HII_PACKAGE_STRINGS);
  out.U32(static_cast<UINT32>(headerSize));
  out.U32(static_cast<UINT32>(headerSize));
  out.at += 32;  // LanguageWindow, all zero
  out.U16(1);    // LanguageName: string id 1 names the language
  for (UINTN i = 0; language[i] != 0; ++i) out.U8(static_cast<UINT8>(language[i]));
  out.U8(0);
  UINTN nextId = 1;
  for (UINTN i = 0; i < count; ++i) {
    if (strings[i].Id > nextId) {
      out.U8(EFI_HII_SIBT_SKIP2);
      out.U16(static_cast<UINT16>(strings[i].Id - nextId));
    }
    out.U8(EFI_HII_SIBT_STRING_UCS2);
    for (const CHAR16* c = strings[i].Text; *c != 0; ++c) out.U16(*c);
    out.U16(0);
    nextId = strings[i].Id + 1u;
  }
  out.U8(EFI_HII_SIBT_END);
  return package;
}

}  // namespace bootmanager
