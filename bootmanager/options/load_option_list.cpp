/*
 * Keeps the boot and driver options in two linked lists in memory and writes created options
 * through to their Boot#### or Driver#### variables. Creation builds a complete record, image
 * included, before it touches a list; it then replaces a differing record of the same number,
 * appends the new one and stores its image. Lookups walk the list of the requested type and lend
 * out records the list still owns. Removing a record and deleting its variable are separate steps,
 * so a caller that wants both gone must do both.
 */
#include "options/load_option_list.h"

#include "hotkeys/hotkey_table.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "lib/wide_string.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {

// Each list owns its records, linked through Next in order of insertion, not of number. Boot and
// driver options are numbered independently, so Boot0001 and Driver0001 can exist side by side.
constinit LoadOptionRecord* BootOptionList = nullptr;
constinit LoadOptionRecord* DriverOptionList = nullptr;

namespace {

// Any type other than driver selects the boot list, so callers check the type with
// IsValidLoadOptionType first.
LoadOptionRecord** ListHeadOf(UINT64 type) {
  return type == LOAD_OPTION_TYPE_DRIVER ? &DriverOptionList : &BootOptionList;
}

// A new record holding copies of the caller's fields and the stored image.
EFI_STATUS NewLoadOptionRecord(UINT16 number, UINT64 type, UINT32 attributes, const CHAR16* description,
                               const EFI_DEVICE_PATH_PROTOCOL* devicePath, UINT32 optionalDataSize,
                               const VOID* optionalData, LoadOptionRecord** out) {
  // The zeroed allocation matters: BuildLoadOptionImage releases the old Image, and
  // FreeLoadOptionRecord releases every pointer field, even of a record that was only partly
  // filled.
  auto* r = static_cast<LoadOptionRecord*>(AllocateZeroBootPool(sizeof(LoadOptionRecord)));
  if (r == nullptr) return EFI_OUT_OF_RESOURCES;
  r->OptionNumber = number;
  r->OptionType = type;
  r->Attributes = attributes;
  // A path of more than 64 KiB cannot be stored; its length is cut as the
  // 16-bit field of the image cuts it, and the copy is cut with it.
  r->FilePathListLength = static_cast<UINT16>(DevicePathSize(devicePath));
  r->PathCount = r->FilePathListLength == 0 ? 0 : 1;
  // The instances are counted by splitting the path: each step advances the cursor, which becomes
  // null after the last instance, and the returned copy is released at once. A path of two
  // instances gives a PathCount of 2.
  if (IsMultiInstanceDevicePath(devicePath)) {
    r->PathCount = 0;
    for (const EFI_DEVICE_PATH_PROTOCOL* cursor = devicePath; cursor != nullptr; ++r->PathCount) {
      UINTN instanceSize = 0;
      ReleasePool(NextDevicePathInstance(&cursor, &instanceSize));
    }
  }
  // A missing description is stored as a lone terminator of two bytes, because ParseLoadOption
  // rejects a value whose description has no terminator.
  const CHAR16* text = description != nullptr ? description : u"";
  r->DescriptionSize = WideStrSize(text);
  // A size given without data counts as 0, which keeps the copy below from reading through a null
  // pointer.
  r->OptionalDataSize = optionalData != nullptr ? optionalDataSize : 0;
  // The fields must be copied first, since the image is assembled from the record's own copies.
  if (!CopyLoadOptionFields(r, text, devicePath, optionalData) || EFI_ERROR(BuildLoadOptionImage(r))) {
    FreeLoadOptionRecord(r);
    return EFI_OUT_OF_RESOURCES;
  }
  *out = r;
  return EFI_SUCCESS;
}

}  // namespace

// Works on a finished record, so running out of pool leaves the old option and its variable as
// they were. On success the list owns the new record and *record only borrows it.
EFI_STATUS CreateLoadOption(UINT16 number, UINT64 type, UINT32 attributes, const CHAR16* description,
                            const EFI_DEVICE_PATH_PROTOCOL* devicePath, UINT32 optionalDataSize,
                            const VOID* optionalData, LoadOptionRecord** record) {
  if (!IsValidLoadOptionType(type)) return EFI_INVALID_PARAMETER;
  if (record != nullptr) *record = nullptr;
  LoadOptionRecord* created = nullptr;
  const EFI_STATUS status = NewLoadOptionRecord(number, type, attributes, description, devicePath,
                                                optionalDataSize, optionalData, &created);
  if (EFI_ERROR(status)) return status;

  LoadOptionRecord* existing = nullptr;
  if (!EFI_ERROR(FindLoadOption(number, type, &existing))) {
    // An unchanged option costs no variable write. *record stays null here, so a caller that needs
    // the existing record has to look it up.
    if (LoadOptionsEqual(existing, created)) {
      // The list and the variable already hold this option.
      FreeLoadOptionRecord(created);
      return EFI_SUCCESS;
    }
    // This has to come before the insertion, which refuses a number already in the list. It frees
    // the old record, so pointers to it become invalid, and the replacement goes to the end of the
    // list.
    RemoveLoadOption(existing);
  }
  if (EFI_ERROR(InsertLoadOption(created))) {
    FreeLoadOptionRecord(created);
    return EFI_SUCCESS;
  }
  StoreLoadOption(created);
  if (record != nullptr) *record = created;
  return EFI_SUCCESS;
}

EFI_STATUS AddNewLoadOption(UINT16* number, UINT64 type, UINT32 attributes, const CHAR16* description,
                            const EFI_DEVICE_PATH_PROTOCOL* devicePath, UINT32 optionalDataSize,
                            const VOID* optionalData, LoadOptionRecord** record) {
  UINT16 free = 0;
  const EFI_STATUS status = FindFreeOptionNumber(&free, type);
  if (EFI_ERROR(status)) return status;
  // Set before the creation is tried, so a number received along with an error names no new
  // option.
  if (number != nullptr) *number = free;
  return CreateLoadOption(free, type, attributes, description, devicePath, optionalDataSize, optionalData, record);
}

// Gives one more than the highest number in use and does not fill gaps: 0, 1 and 5 give 6, and an
// empty list gives 0. The highest number it hands out is 0xFFFE; once 0xFFFE or 0xFFFF is taken it
// fails, even if lower numbers are free.
EFI_STATUS FindFreeOptionNumber(UINT16* number, UINT64 type) {
  if (number == nullptr || !IsValidLoadOptionType(type)) return EFI_INVALID_PARAMETER;
  UINT32 next = 0;
  for (const LoadOptionRecord* r = *ListHeadOf(type); r != nullptr; r = r->Next) {
    if (r->OptionNumber >= 0xFFFE) return EFI_OUT_OF_RESOURCES;
    if (r->OptionNumber + 1u > next) next = r->OptionNumber + 1u;
  }
  *number = static_cast<UINT16>(next);
  return EFI_SUCCESS;
}

// Takes ownership only on success; after an error the caller still has to free the record.
EFI_STATUS InsertLoadOption(LoadOptionRecord* record) {
  if (record == nullptr || !IsValidLoadOptionType(record->OptionType)) return EFI_INVALID_PARAMETER;
  // Walking the links rather than the records checks for a duplicate and ends at the place to
  // append, with no special case for an empty list.
  LoadOptionRecord** link = ListHeadOf(record->OptionType);
  for (; *link != nullptr; link = &(*link)->Next) {
    if ((*link)->OptionNumber == record->OptionNumber) return EFI_ACCESS_DENIED;
  }
  record->Next = nullptr;
  *link = record;
  return EFI_SUCCESS;
}

// Matches by number, not by address, so the record freed may be a different one from the argument.
// The variable stays in the store.
EFI_STATUS RemoveLoadOption(const LoadOptionRecord* record) {
  if (record == nullptr || !IsValidLoadOptionType(record->OptionType)) return EFI_INVALID_PARAMETER;
  const UINT16 number = record->OptionNumber;
  for (LoadOptionRecord** link = ListHeadOf(record->OptionType); *link != nullptr; link = &(*link)->Next) {
    if ((*link)->OptionNumber != number) continue;
    LoadOptionRecord* found = *link;
    *link = found->Next;
    FreeLoadOptionRecord(found);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS StoreLoadOption(const LoadOptionRecord* record) {
  if (record == nullptr || !IsValidLoadOptionType(record->OptionType)) return EFI_INVALID_PARAMETER;
  CHAR16 name[kLoadOptionNameChars];
  LoadOptionVariableName(record->OptionType, record->OptionNumber, name);
  HotkeyUpdateBootOptionCrc(record->OptionNumber);
  return WriteGlobalVariable(name, kNonVolatileVariable, record->ImageSize, record->Image);
}

// A write of size 0 deletes the variable; the record in the boot list, if there is one, is not
// touched.
void DeleteBootOptionVariable(UINT16 number) {
  CHAR16 name[kLoadOptionNameChars];
  LoadOptionVariableName(LOAD_OPTION_TYPE_BOOT, number, name);
  WriteGlobalVariable(name, kNonVolatileVariable, 0, nullptr);
}

// With a null `record` this is a plain existence test, as PruneOrderVariable uses it. When nothing
// is found, *record is left unwritten.
EFI_STATUS FindLoadOption(UINT16 number, UINT64 type, LoadOptionRecord** record) {
  if (!IsValidLoadOptionType(type)) return EFI_INVALID_PARAMETER;
  for (LoadOptionRecord* r = *ListHeadOf(type); r != nullptr; r = r->Next) {
    if (r->OptionNumber != number) continue;
    if (record != nullptr) *record = r;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS FindBootOption(UINT16 number, LoadOptionRecord** record) {
  return FindLoadOption(number, LOAD_OPTION_TYPE_BOOT, record);
}

EFI_STATUS FindDriverOption(UINT16 number, LoadOptionRecord** record) {
  return FindLoadOption(number, LOAD_OPTION_TYPE_DRIVER, record);
}

// Both the description and the path must match; if several options do, the first in list order
// wins.
EFI_STATUS FindOptionByDescriptionAndPath(const CHAR16* description, const EFI_DEVICE_PATH_PROTOCOL* devicePath,
                                          UINT64 type, UINT16* number) {
  if (!IsValidLoadOptionType(type)) return EFI_INVALID_PARAMETER;
  if (description == nullptr) return EFI_NOT_FOUND;
  for (const LoadOptionRecord* r = *ListHeadOf(type); r != nullptr; r = r->Next) {
    if (WideStrCompare(r->Description, description) != 0) continue;
    // A parsed record's path was checked when it was parsed; an empty one
    // is held as null and equals only a null path.
    if (!DevicePathsEqual(r->FilePath, devicePath)) continue;
    if (number != nullptr) *number = r->OptionNumber;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS GetBootOptionCrc(UINT16 number, UINT32* crc) {
  if (crc == nullptr) return EFI_INVALID_PARAMETER;
  LoadOptionRecord* record = nullptr;
  if (EFI_ERROR(FindBootOption(number, &record))) return EFI_NOT_FOUND;
  *crc = record->ImageCrc;
  return EFI_SUCCESS;
}

// An empty list gives a null head and still succeeds. The records remain the list's, so the caller
// must not free them.
EFI_STATUS GetBootOptionList(LoadOptionRecord** head) {
  if (head == nullptr) return EFI_INVALID_PARAMETER;
  *head = BootOptionList;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
