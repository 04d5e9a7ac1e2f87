/*
 * Finds or registers the HII package list that holds the SMBIOS texts, and reads and writes single
 * strings in it. GetSmbiosStringHandle yields the handle the other two entry points take: it
 * searches the database by GUID and builds a list from kSmbiosStringPackages when the search ends
 * with EFI_NOT_FOUND. GetSmbiosString reads through ReadString, a second time with a larger buffer
 * if the first was too small. A handle found by the search is kept in mSmbiosStringHandle for
 * later calls.
 */
#include "smbios/smbios_strings.h"

#include "memory.h"
#include "smbios/hii_access.h"
#include "smbios/languages.h"
#include "smbios/string_package.h"

namespace platformdata {

EFI_HII_HANDLE mSmbiosStringHandle;

namespace {

// In bytes, not handles: with 8-byte handles the first attempt has room for 256 lists.
constexpr UINTN kPackageListBufferSize = 2048;
constexpr UINTN kStringBufferSize = 512;

// True when the exported package list of `handle` carries our GUID.
EFI_STATUS IsSmbiosPackageList(EFI_HII_DATABASE_PROTOCOL* database, EFI_HII_HANDLE handle, bool* match) {
  *match = false;
  // A zero size with no buffer makes the service report the bytes it needs, so
  // EFI_BUFFER_TOO_SMALL is the expected answer.
  UINTN size = 0;
  EFI_STATUS status = database->ExportPackageLists(database, handle, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return EFI_SUCCESS;
  // Kept apart because the second export may change size, while the GUID check must also respect
  // what was allocated.
  const UINTN capacity = size;
  auto exported = AllocateOwned<EFI_HII_PACKAGE_LIST_HEADER>(capacity);
  if (!exported) return EFI_OUT_OF_RESOURCES;
  status = database->ExportPackageLists(database, handle, &size, exported.Get());
  // The GUID is the first 16 bytes; an export shorter than that is no match.
  if (!EFI_ERROR(status) && capacity >= sizeof(EFI_GUID) && size >= sizeof(EFI_GUID))
    *match = CompareMem(exported.Get(), &SMBIOS_STRING_PACKAGE_LIST_GUID, sizeof(EFI_GUID));
  // A failed export also ends here, as no match, so one unreadable list does not stop the search.
  return EFI_SUCCESS;
}

EFI_STATUS FindSmbiosPackageList(EFI_HII_DATABASE_PROTOCOL* database, EFI_HII_HANDLE* found) {
  *found = nullptr;
  UINTN capacity = kPackageListBufferSize;
  auto handles = AllocateOwned<EFI_HII_HANDLE>(capacity);
  if (!handles) return EFI_DEVICE_ERROR;
  UINTN length = capacity;
  EFI_STATUS status = database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &length, handles.Get());
  if (status == EFI_BUFFER_TOO_SMALL) {
    // The service has put the needed byte count in length, which the second call passes in again
    // as the room available.
    capacity = length;
    handles.Reset(static_cast<EFI_HII_HANDLE*>(AllocateZeroPool(capacity)));
    if (!handles) return EFI_OUT_OF_RESOURCES;
    status = database->ListPackageLists(database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &length, handles.Get());
  }
  // Any other failure is an empty list; never trust a length past our buffer.
  const UINTN count = EFI_ERROR(status) ? 0 : (length < capacity ? length : capacity) / sizeof(EFI_HII_HANDLE);
  for (UINTN i = 0; i < count; ++i) {
    bool match = false;
    status = IsSmbiosPackageList(database, handles[i], &match);
    // Passing this on, and not EFI_NOT_FOUND, keeps GetSmbiosStringHandle from registering a
    // second list after an incomplete search.
    if (EFI_ERROR(status)) return status;
    if (match) {
      *found = handles[i];
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Header, the string packages in language order, the end package.
EFI_STATUS RegisterSmbiosPackageList(EFI_HII_DATABASE_PROTOCOL* database, EFI_HII_HANDLE* handle) {
  // The fixed part is a 20-byte list header plus a 4-byte end package, 24 bytes before any
  // strings.
  UINTN size = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER);
  for (const StringPackage& package : kSmbiosStringPackages) size += package.Size;
  auto list = AllocateOwned<UINT8>(size);
  if (!list) return EFI_OUT_OF_RESOURCES;
  auto* header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.Get());
  header->PackageListGuid = SMBIOS_STRING_PACKAGE_LIST_GUID;
  header->PackageLength = static_cast<UINT32>(size);
  UINTN at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  for (const StringPackage& package : kSmbiosStringPackages) {
    CopyMem(list.Get() + at, package.Bytes, package.Size);
    at += package.Size;
  }
  SetHiiPackageHeader(list.Get() + at, sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END);
  // The database makes its own copy, so the buffer need not outlive this call.
  return database->NewPackageList(database, header, nullptr, handle);
}

// One GetString in the platform language, then in the list's first language
// when the first read neither succeeded nor asked for more room.
EFI_STATUS ReadString(EFI_HII_HANDLE handle, EFI_STRING_ID stringId, CHAR16* text, UINTN* size) {
  EFI_HII_STRING_PROTOCOL* strings = nullptr;
  EFI_STATUS status = LocateHiiString(&strings);
  if (EFI_ERROR(status)) return status;
  // GetString overwrites *size, and the fallback read must be offered the original room again.
  const UINTN capacity = *size;
  CHAR8 language[kPlatformLanguageSize];
  GetPlatformLanguage(language);
  status = strings->GetString(strings, language, handle, stringId, text, size, nullptr);
  // Too small means the string exists in this language, so the caller has to enlarge the buffer
  // and not switch languages.
  if (!EFI_ERROR(status) || status == EFI_BUFFER_TOO_SMALL) return status;

  PoolPtr<CHAR8> languages(GetSmbiosLanguages(handle));
  if (!languages) return status;
  const CHAR8* cursor = languages.Get();
  // Overwrites the platform language with the first code of the list.
  if (!NextLanguage(&cursor, language, sizeof language)) return status;
  *size = capacity;
  return strings->GetString(strings, language, handle, stringId, text, size, nullptr);
}

// A zeroed text buffer offering `capacity` bytes to the service, with one
// more character that always stays the terminator.
CHAR16* AllocateText(UINTN capacity) { return static_cast<CHAR16*>(AllocateZeroPool(capacity + sizeof(CHAR16))); }

}  // namespace

EFI_STATUS GetSmbiosStringHandle(EFI_HII_HANDLE* handle) {
  if (mSmbiosStringHandle != nullptr) {
    *handle = mSmbiosStringHandle;
    return EFI_SUCCESS;
  }
  EFI_HII_DATABASE_PROTOCOL* database = nullptr;
  EFI_STATUS status = LocateHiiDatabase(&database);
  if (EFI_ERROR(status)) return status;
  status = FindSmbiosPackageList(database, handle);
  if (status == EFI_SUCCESS) {
    mSmbiosStringHandle = *handle;
    return status;
  }
  if (status != EFI_NOT_FOUND) return status;
  // This path leaves mSmbiosStringHandle null; the next call searches, finds the list by GUID and
  // caches it then.
  return RegisterSmbiosPackageList(database, handle);
}

EFI_STATUS GetSmbiosString(EFI_HII_HANDLE handle, EFI_STRING_ID stringId, CHAR16** text) {
  *text = nullptr;
  UINTN capacity = kStringBufferSize;
  PoolPtr<CHAR16> buffer(AllocateText(capacity));
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  UINTN size = capacity;
  EFI_STATUS status = ReadString(handle, stringId, buffer.Get(), &size);
  if (status == EFI_BUFFER_TOO_SMALL) {
    // Whole characters only; a size the pool cannot hold fails the allocation.
    if (size > static_cast<UINTN>(-1) - 2 * sizeof(CHAR16)) return EFI_OUT_OF_RESOURCES;
    // An odd size of 513 becomes 514, so the terminator index below falls on the extra character.
    capacity = (size + 1) & ~static_cast<UINTN>(1);
    buffer.Reset(AllocateText(capacity));
    if (!buffer) return EFI_OUT_OF_RESOURCES;
    size = capacity;
    status = ReadString(handle, stringId, buffer.Get(), &size);
  }
  // A failed read may leave part of a text behind; clearing the first character makes the result
  // empty.
  if (EFI_ERROR(status)) buffer[0] = 0;
  // For 512 bytes this is index 256, the character AllocateText adds beyond the capacity.
  buffer[capacity / sizeof(CHAR16)] = 0;
  *text = buffer.Release();
  return status;
}

EFI_STATUS SetSmbiosStringAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID stringId, const CHAR16* text) {
  EFI_HII_STRING_PROTOCOL* strings = nullptr;
  EFI_STATUS status = LocateHiiString(&strings);
  if (EFI_ERROR(status)) return status;
  PoolPtr<CHAR8> languages(GetSmbiosLanguages(handle));
  if (!languages) return EFI_NOT_FOUND;
  bool stored = false;
  CHAR8 language[kPlatformLanguageSize];
  for (const CHAR8* cursor = languages.Get(); NextLanguage(&cursor, language, sizeof language);) {
    status = strings->SetString(strings, handle, stringId, language, const_cast<CHAR16*>(text), nullptr);
    if (status == EFI_NOT_FOUND) continue;  // this language skips the id
    // Languages handled before the failure keep the new text; nothing is rolled back.
    if (EFI_ERROR(status)) return status;
    stored = true;
  }
  return stored ? EFI_SUCCESS : EFI_NOT_FOUND;
}

}  // namespace platformdata
