/*
 * Completes stored record bodies in the caller's buffer just before they are logged. Each handler
 * first checks its arguments, then looks at its own file-level flag: a set flag means the body
 * went out on the previous call, so the handler clears it and answers 0 without other work.
 * Otherwise it patches body bytes or replaces texts in the SMBIOS string package that the body
 * refers to by id. The flag is set last, so a handler has to be called until it answers 0 before
 * it can serve another pass.
 */
#include "smbios/misc_record_handlers.h"

#include "memory.h"
#include "smbios/bios_version_file.h"
#include "smbios/board_data.h"
#include "smbios/hii_access.h"
#include "smbios/languages.h"
#include "smbios/smbios_string_ids.h"
#include "smbios/smbios_strings.h"
#include "text.h"
#include "uefi/framework/data_hub.h"

namespace platformdata {
namespace {

// One flag per handler, clear at load and set only between the producing call and the closing one.
// An error return leaves it clear, so a later call starts from the beginning.
bool mBiosVendorProduced;
bool mSystemProduced;
bool mBaseBoardProduced;
bool mLanguageProduced;

// BIOS physical device size as value x 2^exponent: 3 x 2^20, 3 MiB.
constexpr UINTN kBiosDeviceSizeOffset = 14;
constexpr UINT16 kBiosDeviceSizeValue = 3;
constexpr UINT16 kBiosDeviceSizeExponent = 20;
// Follows the two-byte language count and the four-byte format field.
constexpr UINTN kCurrentLanguageOffset = 6;

// Stores the low byte first, one byte at a time, so `at` needs no alignment: 0x0114 becomes 14 01.
void WriteU16(UINT8* at, UINT16 value) {
  at[0] = static_cast<UINT8>(value);
  at[1] = static_cast<UINT8>(value >> 8);
}

// The version and date of the BIOS version file into ids 2 and 3; they keep
// their stored texts when no firmware volume holds a readable file. Only a
// volume that cannot be opened is an error.
EFI_STATUS StoreBiosVersion(EFI_HII_HANDLE handle) {
  PoolPtr<UINT8> section;
  UINTN size = 0;
  EFI_STATUS status = ReadBiosVersionSection(section.OutPointer(), &size);
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  // On success the parser hands over `version` as pool memory, which `versionText` then frees;
  // `date` is a plain array with room for the terminator.
  CHAR16* version = nullptr;
  CHAR16 date[kBiosDateLength + 1];
  if (!ParseBiosVersionSection(section.Get(), size, &version, date)) return EFI_SUCCESS;
  PoolPtr<CHAR16> versionText(version);
  SetSmbiosStringAllLanguages(handle, STR_MISC_BIOS_VERSION, versionText.Get());
  SetSmbiosStringAllLanguages(handle, STR_MISC_BIOS_RELEASE_DATE, date);
  return EFI_SUCCESS;
}

}  // namespace

// The null checks come first because `*size` is read next. `sizeRequired` rejects only zero: it
// does not prove that the body reaches the offsets a handler writes, which rests on the row's
// stored size.
EFI_STATUS CheckHandlerArguments(UINT16 recordNumber, UINT32 handledRecord, const UINT32* size,
                                 const UINT8* recordData, const UINT8* log, bool sizeRequired) {
  if (size == nullptr || recordData == nullptr || log == nullptr) return EFI_INVALID_PARAMETER;
  if (sizeRequired && *size == 0) return EFI_INVALID_PARAMETER;
  if (recordNumber != handledRecord) return EFI_UNSUPPORTED;
  return EFI_SUCCESS;
}

// Runs before any other work in a handler, so the closing call changes nothing but the flag and
// `*log`.
bool RecordAlreadyProduced(bool* produced, UINT8* log) {
  if (!*produced) return false;
  *produced = false;
  *log = 0;
  return true;
}

EFI_STATUS RecordProduced(bool* produced, UINT8* log) {
  *produced = true;
  *log = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CompleteBiosVendorRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log) {
  EFI_STATUS status =
      CheckHandlerArguments(RecordNumber, EFI_MISC_BIOS_VENDOR_RECORD_NUMBER, Size, RecordData, Log, true);
  if (EFI_ERROR(status)) return status;
  if (RecordAlreadyProduced(&mBiosVendorProduced, Log)) return EFI_SUCCESS;
  EFI_HII_STRING_PROTOCOL* strings = nullptr;
  // The string protocol must be present before any text is stored; without it the call fails and
  // the flag stays clear.
  status = LocateHiiString(&strings);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  status = GetSmbiosStringHandle(&handle);
  if (EFI_ERROR(status)) return status;
  status = StoreBiosVersion(handle);
  if (EFI_ERROR(status)) return status;
  // The stored body has 02 00 14 00 at offset 14, 2 x 2^20; these two writes make it 03 00 14 00.
  WriteU16(RecordData + kBiosDeviceSizeOffset, kBiosDeviceSizeValue);
  WriteU16(RecordData + kBiosDeviceSizeOffset + 2, kBiosDeviceSizeExponent);
  return RecordProduced(&mBiosVendorProduced, Log);
}

EFI_STATUS EFIAPI CompleteSystemRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log) {
  EFI_STATUS status =
      CheckHandlerArguments(RecordNumber, EFI_MISC_SYSTEM_MANUFACTURER_RECORD_NUMBER, Size, RecordData, Log, false);
  if (EFI_ERROR(status)) return status;
  if (RecordAlreadyProduced(&mSystemProduced, Log)) return EFI_SUCCESS;
  // Nothing is completed, yet the flag is still needed: a handler that answered 1 every time would
  // keep the publishing loop running.
  return RecordProduced(&mSystemProduced, Log);
}

EFI_STATUS EFIAPI CompleteBaseBoardRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log) {
  EFI_STATUS status = CheckHandlerArguments(RecordNumber, EFI_MISC_BASE_BOARD_MANUFACTURER_RECORD_NUMBER, Size,
                                            RecordData, Log, false);
  if (EFI_ERROR(status)) return status;
  if (RecordAlreadyProduced(&mBaseBoardProduced, Log)) return EFI_SUCCESS;
  EFI_HII_HANDLE handle = nullptr;
  status = GetSmbiosStringHandle(&handle);
  if (EFI_ERROR(status)) return status;
  // "FAB-" and the revision in decimal.
  CHAR16 version[16] = u"FAB-";
  // A UINT32 has at most 10 decimal digits, so "FAB-", the digits and the terminator take at most
  // 15 of the 16 characters in `version`.
  CHAR16 digits[10];
  UINTN count = 0;
  UINT32 revision = board::kBoardRevision;
  // Digits come out lowest first and are reversed below: 12 gives '2', '1' and ends as "FAB-12".
  // Testing after the first pass makes revision 0 yield one digit.
  do {
    digits[count++] = static_cast<CHAR16>(u'0' + revision % 10);
    revision /= 10;
  } while (revision != 0);
  for (UINTN i = 0; i < count; ++i) version[4 + i] = digits[count - 1 - i];
  version[4 + count] = 0;
  SetSmbiosStringAllLanguages(handle, STR_MISC_BASE_BOARD_VERSION, version);
  return RecordProduced(&mBaseBoardProduced, Log);
}

EFI_STATUS EFIAPI CompleteLanguageRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log) {
  EFI_STATUS status = CheckHandlerArguments(RecordNumber, EFI_MISC_NUMBER_OF_INSTALLABLE_LANGUAGES_RECORD_NUMBER,
                                            Size, RecordData, Log, true);
  if (EFI_ERROR(status)) return status;
  if (RecordAlreadyProduced(&mLanguageProduced, Log)) return EFI_SUCCESS;
  EFI_HII_HANDLE handle = nullptr;
  status = GetSmbiosStringHandle(&handle);
  if (EFI_ERROR(status)) return status;
  WriteU16(RecordData, static_cast<UINT16>(CountLanguages(handle)));

  // The current language's 1-based position in the list; language tags
  // compare without regard to case.
  PoolPtr<CHAR8> list(GetSmbiosLanguages(handle));
  CHAR8 current[kPlatformLanguageSize];
  GetPlatformLanguage(current);
  // Without a list, or without a match, the position stored in the body stays. With "en-US;fr-FR"
  // and a current "fr-fr", the second entry matches and 02 00 is written at offset 6.
  if (list) {
    CHAR8 language[kPlatformLanguageSize];
    UINT16 position = 0;
    for (const CHAR8* cursor = list.Get(); NextLanguage(&cursor, language, sizeof language);) {
      ++position;
      if (AsciiStrEqualNoCase(language, current)) {
        WriteU16(RecordData + kCurrentLanguageOffset, position);
        break;
      }
    }
  }
  return RecordProduced(&mLanguageProduced, Log);
}

}  // namespace platformdata
