// Languages: the package list's supported languages and the platform's
// current one ("PlatformLang").
#pragma once

#include "uefi/hii.h"

namespace platformdata {

// Room for an RFC 4646 tag and its terminator, as "PlatformLang" holds it.
constexpr UINTN kPlatformLanguageSize = 43;

// The package list's languages as one allocated ASCII text, entries separated
// by ';' (caller frees); null when the HII service fails.
CHAR8* GetSmbiosLanguages(EFI_HII_HANDLE handle);

// Number of entries of GetSmbiosLanguages (0 when it fails).
UINTN CountLanguages(EFI_HII_HANDLE handle);

// Copies the entry under the cursor into `language` (at most languageSize - 1
// characters, terminated; a longer entry is cut) and moves the cursor past it
// and its ';'. False when no entry is left.
bool NextLanguage(const CHAR8** cursor, CHAR8* language, UINTN languageSize);

// "PlatformLang" into `buffer`; "en-US" when it cannot be read, is longer than
// the buffer or has no terminator.
void GetPlatformLanguage(CHAR8 (&buffer)[kPlatformLanguageSize]);

// "PlatformLang" read whole, as an allocated text (caller frees); "en-US" when
// it cannot be read or has no terminator; null when no memory is left.
CHAR8* GetPlatformLanguageCopy();

}  // namespace platformdata
