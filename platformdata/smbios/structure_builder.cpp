/*
 * Checks builder arguments and builds the string-set behind a structure's formatted area.
 * AppendSmbiosStrings reads each text through HII and hands it to a StringSetWriter, which extends
 * the set in place and returns the number to store in the field. The formatted area must be in the
 * buffer first, because copying it later would overwrite those numbers.
 */
#include "smbios/structure_builder.h"

#include "memory.h"
#include "smbios/smbios_strings.h"
#include "text.h"

namespace platformdata {

EFI_STATUS CheckBuilderArguments(UINT16 type, UINT8 builderType, const UINT8* templateData, const UINT8* buffer,
                                 const UINTN* sizeOut) {
  if (templateData == nullptr || buffer == nullptr || sizeOut == nullptr) return EFI_INVALID_PARAMETER;
  if (type != builderType) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

StringSetWriter::StringSetWriter(UINT8* structure, UINTN formattedLength)
    : structure_(structure), end_(formattedLength) {
  // Two zeros form the valid empty string-set.
  structure_[end_] = 0;
  structure_[end_ + 1] = 0;
}

UINT8 StringSetWriter::Add(UINTN length) {
  // The text, its zero and the closing zero must fit the work buffer.
  if (length == 0 || count_ == 255 || length + 2 > kSmbiosWorkBufferSize - end_) return 0;
  // Moves end_ to the new closing zero: from 27, a text of 5 fills 27 to 31, its zero is at 32 and
  // end_ becomes 33.
  end_ += length + 1;
  structure_[end_ - 1] = 0;
  structure_[end_] = 0;
  return ++count_;
}

UINT8 StringSetWriter::Append(const CHAR16* text) {
  const UINTN length = StrLen(text);
  // Taken before Add moves end_.
  const UINTN start = end_;
  const UINT8 number = Add(length);
  if (number != 0) AsciiFromUnicode(text, length, reinterpret_cast<CHAR8*>(structure_ + start));
  return number;
}

UINT8 StringSetWriter::AppendAscii(const CHAR8* text) {
  const UINTN length = AsciiStrLen(text);
  const UINTN start = end_;
  const UINT8 number = Add(length);
  if (number != 0) CopyMem(structure_ + start, text, length);
  return number;
}

// Without strings end_ is on the first of two zeros, otherwise on the single closing one.
UINTN StringSetWriter::StructureSize() const { return count_ == 0 ? end_ + 2 : end_ + 1; }

EFI_STATUS AppendSmbiosStrings(EFI_HII_HANDLE handle, UINT8* buffer, UINTN formattedLength, const StringField* fields,
                               UINTN fieldCount, UINTN* sizeOut) {
  StringSetWriter strings(buffer, formattedLength);
  for (UINTN i = 0; i < fieldCount; ++i) {
    CHAR16* raw = nullptr;
    // The status can be ignored: a failed read gives an empty or null text, and the field becomes
    // 0.
    GetSmbiosString(handle, fields[i].StringId, &raw);
    PoolPtr<CHAR16> text(raw);
    buffer[fields[i].Offset] = text ? strings.Append(text.Get()) : 0;
  }
  *sizeOut = strings.StructureSize();
  return EFI_SUCCESS;
}

}  // namespace platformdata
