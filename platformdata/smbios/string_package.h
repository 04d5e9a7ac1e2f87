// The SMBIOS string package list: one string package per language, built at
// compile time from the texts in string_package.cpp.
#pragma once

#include "uefi/hii.h"

namespace platformdata {

// The package list's GUID, which is also the producer GUID of the data-hub records.
inline constexpr EFI_GUID SMBIOS_STRING_PACKAGE_LIST_GUID = {
    0x62512C92, 0x63C4, 0x4D80, {0x82, 0xB1, 0xC1, 0xA4, 0xDC, 0x44, 0x80, 0xE5}};

// One complete EFI_HII_PACKAGE_STRINGS package (header, blocks, end block).
struct StringPackage {
  const UINT8* Bytes;
  UINT32 Size;
};

constexpr UINTN kSmbiosStringPackageCount = 7;
// In package order: "en-US", "fr-FR", "ja-JP", "ko-KR", "zh-CHT", "zh-CHS", "ru-RU".
extern const StringPackage kSmbiosStringPackages[kSmbiosStringPackageCount];

}  // namespace platformdata
