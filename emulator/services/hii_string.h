// The platform's EFI_HII_STRING_PROTOCOL over the HII database: GetString and
// GetLanguages of the registered string packages (NewString, SetString and
// GetSecondaryLanguages answer EFI_UNSUPPORTED).
//
// Language choice, as firmware does it:
//   - a null Language means the platform language ("PlatformLang", through
//     the callback given at construction);
//   - a string package whose tag equals the language is used; failing that,
//     the first package whose primary subtag equals the language's ("fr"
//     finds "fr-FR", "zh-Hant" nothing);
//   - no such package: EFI_INVALID_LANGUAGE; the id undefined in that
//     language (skipped, or past the last block): EFI_NOT_FOUND.
// String blocks are read within their package: a block running past it ends
// the walk as if the package ended there.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "emulator/services/hii_database.h"
#include "uefi/protocols/hii_string.h"

namespace emulator {

class HiiStringService {
 public:
  HiiStringService(HiiDatabase& database, std::function<std::string()> platform_language);
  HiiStringService(const HiiStringService&) = delete;
  HiiStringService& operator=(const HiiStringService&) = delete;

  EFI_HII_STRING_PROTOCOL* Protocol() { return &instance_.protocol; }

  // GetString's answer on host types.
  struct Lookup {
    EFI_STATUS status = EFI_NOT_FOUND;
    std::u16string text;
  };
  Lookup Find(EFI_HII_HANDLE list, const char* language, EFI_STRING_ID id) const;
  // The tags of the list's string packages, in list order.
  std::vector<std::string> Languages(EFI_HII_HANDLE list) const;

 private:
  struct Instance {
    EFI_HII_STRING_PROTOCOL protocol;
    HiiStringService* owner;
  };
  static HiiStringService* Owner(const EFI_HII_STRING_PROTOCOL* protocol);
  static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                                     UINTN* StringSize, EFI_FONT_INFO** StringFontInfo);
  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                        CHAR8* Languages, UINTN* LanguagesSize);

  Instance instance_{};
  HiiDatabase& database_;
  std::function<std::string()> platform_language_;
};

}  // namespace emulator
