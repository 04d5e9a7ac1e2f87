// What every SMBIOS builder shares: the builder form, argument checks, the
// copy of the template's formatted area and the string-set behind it.
//
//   Buffer: | formatted area (Length bytes) | "text 1" 0 | "text 2" 0 | ... | 0 |
//
// A string field of the formatted area holds the number of its text in the
// string-set, counted from 1. An empty text gets number 0 ("no string") and
// adds nothing, because an empty string would end the string-set early and
// turn the texts after it into garbage structures.
#pragma once

#include "uefi/hii.h"

namespace platformdata {

// Every builder gets a zeroed work buffer of this size.
constexpr UINTN kSmbiosWorkBufferSize = 4096;

// Completes the row's template into the final structure in Buffer and reports
// its size (formatted area, strings, closing zero).
typedef EFI_STATUS(EFIAPI* SMBIOS_BUILDER)(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut);

// A string field: the formatted-area offset of its string number and the id of its text.
struct StringField {
  UINT8 Offset;
  EFI_STRING_ID StringId;
};

// EFI_INVALID_PARAMETER for a null template, buffer or size; EFI_UNSUPPORTED
// when the row's type is not the builder's.
EFI_STATUS CheckBuilderArguments(UINT16 type, UINT8 builderType, const UINT8* templateData, const UINT8* buffer,
                                 const UINTN* sizeOut);

// Appends texts to the string-set of the structure in a work buffer,
// never past the buffer's end.
class StringSetWriter {
 public:
  StringSetWriter(UINT8* structure, UINTN formattedLength);

  // The string number of the appended text; 0 for an empty text, one that no
  // longer fits, or past the 255th.
  UINT8 Append(const CHAR16* text);
  UINT8 AppendAscii(const CHAR8* text);
  UINTN StructureSize() const;

 private:
  UINT8 Add(UINTN length);

  UINT8* structure_;
  UINTN end_;
  UINT8 count_ = 0;
};

// Reads each field's text in the platform language, appends it and writes its
// string number into the field; reports the structure's size.
EFI_STATUS AppendSmbiosStrings(EFI_HII_HANDLE handle, UINT8* buffer, UINTN formattedLength, const StringField* fields,
                               UINTN fieldCount, UINTN* sizeOut);

template <UINTN N>
EFI_STATUS AppendSmbiosStrings(EFI_HII_HANDLE handle, UINT8* buffer, UINTN formattedLength,
                               const StringField (&fields)[N], UINTN* sizeOut) {
  return AppendSmbiosStrings(handle, buffer, formattedLength, fields, N, sizeOut);
}

}  // namespace platformdata
