// EFI_HII_STRING_PROTOCOL: reads and writes the strings of registered package
// lists by string id and language.
#pragma once

#include "uefi/base_types.h"
#include "uefi/hii.h"

inline constexpr EFI_GUID EFI_HII_STRING_PROTOCOL_GUID = {
    0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

struct EFI_HII_STRING_PROTOCOL;

// StringId is an output: the new id, reserved in every language of the list.
typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_STRING)(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID* StringId, const CHAR8* Language,
                                               const CHAR16* LanguageName, const EFI_STRING String,
                                               const EFI_FONT_INFO* StringFontInfo);
// StringSize is in bytes, terminator included, in and out.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_STRING)(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                               EFI_STRING String, UINTN* StringSize,
                                               EFI_FONT_INFO** StringFontInfo);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_STRING)(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID StringId, const CHAR8* Language,
                                               const EFI_STRING String, const EFI_FONT_INFO* StringFontInfo);
// Languages receives the tags separated by ';', zero-terminated; LanguagesSize in bytes.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This,
                                                  EFI_HII_HANDLE PackageList, CHAR8* Languages,
                                                  UINTN* LanguagesSize);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_2ND_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This,
                                                      EFI_HII_HANDLE PackageList, const CHAR8* PrimaryLanguage,
                                                      CHAR8* SecondaryLanguages, UINTN* SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 5 * 8);
