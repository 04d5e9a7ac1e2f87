/*
 * Builds four SMBIOS structures by copying the fixed part of a template into the work buffer and
 * putting the strings behind it. Three of them have fixed texts and pass pairs of field offset and
 * string id to AppendSmbiosStrings, which also supplies their status. The language structure has
 * as many strings as there are languages, so it appends them one by one and fills in the count and
 * current position afterwards.
 */
#include "smbios/misc_structures.h"

#include "memory.h"
#include "smbios/languages.h"
#include "smbios/smbios_strings.h"
#include "text.h"
#include "uefi/protocols/smbios.h"

namespace platformdata {
namespace {

// One text whose field is the structure's string count (types 11 and 12):
// an empty text leaves the structure with no string.
EFI_STATUS BuildSingleString(UINT16 Type, UINT8 builderType, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut,
                             EFI_STRING_ID stringId) {
  EFI_STATUS status = CheckBuilderArguments(Type, builderType, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  // Byte 1 of an SMBIOS structure is the length of its fixed part, so this is also where the
  // strings begin.
  const UINTN length = Template[1];
  CopyMem(Buffer, Template, length);
  const StringField strings[] = {{4, stringId}};
  return AppendSmbiosStrings(handle, Buffer, length, strings, SizeOut);
}

struct LanguageAbbreviation {
  const CHAR8* Language;
  const CHAR8* Abbreviated;
};

// Both Chinese scripts share one abbreviated code.
constexpr LanguageAbbreviation kAbbreviations[] = {
    {"en-US", "enUS"}, {"fr-FR", "frFR"}, {"ja-JP", "jaJP"},  {"ko-KR", "koKR"},
    {"ru-RU", "ruRU"}, {"zh-CHT", "zhCA"}, {"zh-CHS", "zhCA"},
};

// Matches the exact case and returns the argument itself when there is no entry: "fr-FR" gives
// "frFR", while "de-DE" comes back unchanged. The result may therefore point into the caller's
// buffer and must be used before that is refilled.
const CHAR8* Abbreviate(const CHAR8* language) {
  for (const LanguageAbbreviation& entry : kAbbreviations)
    if (AsciiStrEqual(entry.Language, language)) return entry.Abbreviated;
  return language;
}

constexpr CHAR8 kDefaultLanguageList[] = "en-US;ja-JP;fr-FR";
// The current language field at offset 21 is the last byte of the fixed part, so the strings start
// at 22.
constexpr UINTN kBiosLanguageLength = 22;
constexpr UINTN kInstallableLanguagesOffset = 4;
constexpr UINTN kCurrentLanguageOffset = 21;
// Longest language entry kept; a longer one is cut.
constexpr UINTN kLanguageEntrySize = 64;

}  // namespace

EFI_STATUS EFIAPI BuildOemStrings(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  return BuildSingleString(Type, SMBIOS_TYPE_OEM_STRINGS, Template, Buffer, SizeOut, 83);
}

EFI_STATUS EFIAPI BuildSystemOptions(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  return BuildSingleString(Type, SMBIOS_TYPE_SYSTEM_CONFIGURATION_OPTIONS, Template, Buffer, SizeOut, 79);
}

EFI_STATUS EFIAPI BuildPortableBattery(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_PORTABLE_BATTERY, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  GetSmbiosStringHandle(&handle);
  const UINTN length = Template[1];
  CopyMem(Buffer, Template, length);
  // location, manufacturer, manufacture date, serial number, device name, SBDS version, SBDS chemistry
  constexpr StringField kStrings[] = {{4, 93}, {5, 94}, {6, 95}, {7, 96}, {8, 97}, {14, 98}, {20, 99}};
  // The offsets are those of one-byte string fields in the fixed part; ids 93 to 99 are also the
  // ones in the battery record logged to the data hub.
  return AppendSmbiosStrings(handle, Buffer, length, kStrings, SizeOut);
}

EFI_STATUS EFIAPI BuildBiosLanguage(UINT16 Type, const UINT8* Template, UINT8* Buffer, UINTN* SizeOut) {
  EFI_STATUS status = CheckBuilderArguments(Type, SMBIOS_TYPE_BIOS_LANGUAGE_INFORMATION, Template, Buffer, SizeOut);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  status = GetSmbiosStringHandle(&handle);
  if (EFI_ERROR(status)) return status;
  // Copies a constant length, not the template's own, because the field offsets and the start of
  // the strings below depend on it.
  CopyMem(Buffer, Template, kBiosLanguageLength);

  PoolPtr<CHAR8> current(GetPlatformLanguageCopy());
  if (!current) return EFI_OUT_OF_RESOURCES;
  PoolPtr<CHAR8> list(GetSmbiosLanguages(handle));
  if (!list) {
    // The default list is copied to the pool so that `list` can free it just like one from the HII
    // service. The size includes the terminator.
    list.Reset(static_cast<CHAR8*>(AllocateZeroPool(sizeof kDefaultLanguageList)));
    if (!list) return EFI_OUT_OF_RESOURCES;
    CopyMem(list.Get(), kDefaultLanguageList, sizeof kDefaultLanguageList);
  }

  // Each language is one string, in list order; byte 5 keeps the template's
  // abbreviated-format flag.
  StringSetWriter strings(Buffer, kBiosLanguageLength);
  UINT8 installed = 0;
  UINT8 currentPosition = 0;
  CHAR8 language[kLanguageEntrySize];
  for (const CHAR8* cursor = list.Get(); NextLanguage(&cursor, language, sizeof language);) {
    const UINT8 number = strings.AppendAscii(Abbreviate(language));
    if (number == 0) break;  // the work buffer is full
    installed = number;
    // Compares the full tag, not its abbreviation, since both Chinese scripts shorten to "zhCA".
    // With "en-US;zh-CHS" and a current "zh-CHS", the strings are "enUS" and "zhCA", and both
    // fields become 2. The first match is kept, and without one the position is 0.
    if (currentPosition == 0 && AsciiStrEqual(language, current.Get())) currentPosition = number;
  }
  // Written after the loop so that the count covers just the strings that fitted.
  Buffer[kInstallableLanguagesOffset] = installed;
  Buffer[kCurrentLanguageOffset] = currentPosition;
  *SizeOut = strings.StructureSize();
  return EFI_SUCCESS;
}

}  // namespace platformdata
