// The texts of the SMBIOS structures and data-hub records: the string package
// list registered in the HII database and read in the platform language.
#pragma once

#include "uefi/hii.h"

namespace platformdata {

extern EFI_HII_HANDLE mSmbiosStringHandle;

// The HII handle of the SMBIOS string package list. A list already in the
// database is found by its GUID and kept; otherwise the list is registered
// (and found by the next call).
EFI_STATUS GetSmbiosStringHandle(EFI_HII_HANDLE* handle);

// A freshly allocated text (caller frees) of `stringId` in the platform
// language, or in the list's first language where that one lacks it. The
// text is returned even when the read fails; it is then empty. *text is null
// only when no memory is left.
EFI_STATUS GetSmbiosString(EFI_HII_HANDLE handle, EFI_STRING_ID stringId, CHAR16** text);

// Stores `text` under `stringId` in every language of the list that holds the
// id; a language that skips the id reads it from the first language. Stops at
// the first other failure and returns it; EFI_NOT_FOUND when no language took it.
EFI_STATUS SetSmbiosStringAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID stringId, const CHAR16* text);

}  // namespace platformdata
