/*
 * Reads language lists from the HII string protocol and the platform language from a UEFI
 * variable. CountLanguages walks the semicolon-separated list of GetSmbiosLanguages with
 * NextLanguage, while the platform language functions fall back to a default when the variable is
 * unusable. Returned pointers are pool buffers that the caller frees.
 */
#include "smbios/languages.h"

#include "memory.h"
#include "service_tables.h"
#include "smbios/hii_access.h"
#include "text.h"

namespace platformdata {
namespace {

constexpr CHAR8 kDefaultLanguage[] = "en-US";
constexpr CHAR16 kPlatformLangName[] = u"PlatformLang";

// Looks only at the bytes the service returned, as variable data need not end in a zero.
bool HasTerminator(const CHAR8* text, UINTN size) {
  for (UINTN i = 0; i < size; ++i)
    if (text[i] == 0) return true;
  return false;
}

}  // namespace

CHAR8* GetSmbiosLanguages(EFI_HII_HANDLE handle) {
  EFI_HII_STRING_PROTOCOL* strings = nullptr;
  if (EFI_ERROR(LocateHiiString(&strings))) return nullptr;
  UINTN capacity = 4096;
  // One byte more than the service is offered, so the text is terminated even
  // when the answer fills the buffer.
  auto list = AllocateOwned<CHAR8>(capacity + 1);
  if (!list) return nullptr;
  UINTN size = capacity;
  EFI_STATUS status = strings->GetLanguages(strings, handle, list.Get(), &size);
  if (status == EFI_BUFFER_TOO_SMALL) {
    // With this size, capacity + 1 would wrap to 0.
    if (size == static_cast<UINTN>(-1)) return nullptr;
    capacity = size;
    // The list is asked for once more with the reported size; a second failure gives null.
    list.Reset(static_cast<CHAR8*>(AllocateZeroPool(capacity + 1)));
    if (!list) return nullptr;
    status = strings->GetLanguages(strings, handle, list.Get(), &size);
  }
  if (EFI_ERROR(status)) return nullptr;
  list[capacity] = 0;
  return list.Release();
}

// Steps through a list one entry per call: "en-US;fr-FR" gives en-US, then fr-FR, then false. A
// name too long for the buffer is cut, but the cursor still passes the whole entry.
bool NextLanguage(const CHAR8** cursor, CHAR8* language, UINTN languageSize) {
  const CHAR8* at = *cursor;
  while (*at == ';') ++at;  // an empty entry names no language
  if (*at == 0) {
    *cursor = at;
    return false;
  }
  UINTN length = 0;
  for (; *at != 0 && *at != ';'; ++at)
    if (length + 1 < languageSize) language[length++] = *at;
  if (languageSize != 0) language[length] = 0;
  if (*at == ';') ++at;
  *cursor = at;
  return true;
}

// A list that cannot be read counts as 0, just like an empty one. Cut names do not change the
// count.
UINTN CountLanguages(EFI_HII_HANDLE handle) {
  PoolPtr<CHAR8> list(GetSmbiosLanguages(handle));
  if (!list) return 0;
  UINTN count = 0;
  CHAR8 language[kPlatformLanguageSize];
  for (const CHAR8* cursor = list.Get(); NextLanguage(&cursor, language, sizeof language);) ++count;
  return count;
}

void GetPlatformLanguage(CHAR8 (&buffer)[kPlatformLanguageSize]) {
  UINTN size = sizeof buffer;
  EFI_STATUS status = gRT->GetVariable(kPlatformLangName, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, buffer);
  // A value too long for the buffer makes GetVariable fail, and so ends in the default too.
  if (!EFI_ERROR(status) && size <= sizeof buffer && HasTerminator(buffer, size)) return;
  CopyMem(buffer, kDefaultLanguage, sizeof kDefaultLanguage);
}

CHAR8* GetPlatformLanguageCopy() {
  UINTN size = 0;
  // This call offers no buffer and only learns the size; a missing variable goes straight to the
  // fallback.
  EFI_STATUS status = gRT->GetVariable(kPlatformLangName, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, nullptr);
  if (status == EFI_BUFFER_TOO_SMALL && size != 0 && size != static_cast<UINTN>(-1)) {
    const UINTN capacity = size;
    auto value = AllocateOwned<CHAR8>(capacity + 1);
    if (!value) return nullptr;
    status = gRT->GetVariable(kPlatformLangName, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, value.Get());
    // The value may have changed between the two calls, so the second result is checked afresh.
    if (!EFI_ERROR(status) && size <= capacity && HasTerminator(value.Get(), size)) return value.Release();
  }
  auto fallback = AllocateOwned<CHAR8>(sizeof kDefaultLanguage);
  if (fallback) CopyMem(fallback.Get(), kDefaultLanguage, sizeof kDefaultLanguage);
  // Null when the fallback could not be allocated.
  return fallback.Release();
}

}  // namespace platformdata
