#include "options/essential_variables.h"

#include "core/bds_entry.h"
#include "lib/ascii_string.h"
#include "lib/byte_view.h"
#include "lib/format_string.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/wide_string.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {
namespace {

constinit EssentialVariableRecord* mEssentialVariableList = nullptr;
// The last record, so that appending does not walk the whole list each time;
// null while the list is empty.
constinit EssentialVariableRecord* mEssentialVariableTail = nullptr;
// Whether the last discovery saw every option variable of the store.
constinit bool mEssentialVariableListComplete = false;

constexpr CHAR16 kEssentialVariableNames[] = u"BmEssentialVariableNames";

struct EssentialKindName {
  UINT8 Kind;
  const CHAR16* Prefix;
};
// In the order the walk tests a name and the saved list holds the groups.
constexpr EssentialKindName kKinds[] = {
    {kEssentialBoot, u"Boot"},
    {kEssentialKey, u"Key"},
    {kEssentialDriver, u"Driver"},
};
// "Driver" and four digits, terminator included.
constexpr UINTN kEssentialNameChars = 11;

void AppendRecord(EssentialVariableRecord* record) {
  record->Next = nullptr;
  if (mEssentialVariableTail == nullptr)
    mEssentialVariableList = record;
  else
    mEssentialVariableTail->Next = record;
  mEssentialVariableTail = record;
}

// A record taking over `name` and `data`; null (and nothing taken) without pool.
EssentialVariableRecord* NewRecord(UINT8 kind, UINT16 number, CHAR16* name, UINTN dataSize, VOID* data) {
  auto* record = static_cast<EssentialVariableRecord*>(AllocateZeroBootPool(sizeof(EssentialVariableRecord)));
  if (record == nullptr) return nullptr;
  record->Kind = kind;
  record->DataSize = dataSize;
  record->Number = number;
  record->Data = data;
  record->Name = name;
  return record;
}

// Reads the variable of one saved number and appends its record.
EFI_STATUS LoadOneVariable(const EssentialKindName& kind, UINT16 number) {
  PoolBuffer<CHAR16> name(AllocateZeroBootPool(kEssentialNameChars * sizeof(CHAR16)));
  if (!name) return EFI_OUT_OF_RESOURCES;
  PrintToBuffer(name.Get(), kEssentialNameChars * sizeof(CHAR16), u"%s%04x", kind.Prefix, number);
  UINTN size = 0;
  PoolBuffer<VOID> data;
  const EFI_STATUS status = ReadGlobalVariable(name.Get(), nullptr, &size, data.Out());
  if (EFI_ERROR(status)) return status;
  EssentialVariableRecord* record = NewRecord(kind.Kind, number, name.Get(), size, data.Get());
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  (void)name.Release();
  (void)data.Release();
  AppendRecord(record);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS GetEssentialVariableList(EssentialVariableRecord** head) {
  if (head == nullptr) return EFI_INVALID_PARAMETER;
  *head = mEssentialVariableList;
  return EFI_SUCCESS;
}

EFI_STATUS FreeEssentialVariableList() {
  while (mEssentialVariableList != nullptr) {
    EssentialVariableRecord* record = mEssentialVariableList;
    mEssentialVariableList = record->Next;
    ReleasePool(record->Data);
    ReleasePool(record->Name);
    ReleasePool(record);
  }
  mEssentialVariableTail = nullptr;
  return EFI_SUCCESS;
}

bool MatchOptionVariableName(const CHAR16* prefix, const CHAR16* name, UINT16* number) {
  if (prefix == nullptr || name == nullptr || name[0] == 0) return false;
  const UINTN prefixLength = WideStrLength(prefix);
  if (WideStrCompareN(prefix, name, prefixLength) != 0) return false;
  const CHAR16* digits = name + prefixLength;
  UINT16 value = 0;
  for (UINTN i = 0; i < 4; ++i) {
    UINT8 digit = 0;
    // A terminator is no hexadecimal digit, so a short name stops here.
    if (!HexCharValue(&digit, digits[i])) return false;
    value = static_cast<UINT16>(value << 4 | digit);
  }
  if (digits[4] != 0) return false;
  if (number != nullptr) *number = value;
  return true;
}

EFI_STATUS NextGlobalVariable(const CHAR16* previous, UINTN* nameSize, CHAR16** name, UINT32* attributes,
                              UINTN* dataSize, VOID** data) {
  if (nameSize == nullptr || name == nullptr) return EFI_INVALID_PARAMETER;
  const CHAR16* start = previous != nullptr ? previous : u"";
  UINTN bufferSize = WideStrSize(start);
  // Two zero bytes past the size given to the service keep the name
  // terminated whatever the service leaves in the buffer.
  PoolBuffer<CHAR16> buffer(AllocateZeroBootPool(bufferSize + sizeof(CHAR16)));
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  MoveMemory(buffer.Get(), start, bufferSize);

  // The service finds its place by name and vendor: every name handed out
  // is of the global GUID, and later ones are of the vendor last returned.
  EFI_GUID guid = EFI_GLOBAL_VARIABLE_GUID;
  for (;;) {
    UINTN size = bufferSize;
    EFI_STATUS status = gRT->GetNextVariableName(&size, buffer.Get(), &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      PoolBuffer<CHAR16> larger(AllocateZeroBootPool(size + sizeof(CHAR16)));
      if (!larger) return EFI_OUT_OF_RESOURCES;
      MoveMemory(larger.Get(), buffer.Get(), bufferSize);
      buffer = static_cast<PoolBuffer<CHAR16>&&>(larger);
      bufferSize = size;
      status = gRT->GetNextVariableName(&size, buffer.Get(), &guid);
    }
    if (EFI_ERROR(status)) return status;
    if (!GuidEquals(&guid, &EFI_GLOBAL_VARIABLE_GUID)) continue;

    *nameSize = WideStrSize(buffer.Get());
    *name = buffer.Get();
    status = ReadVariable(buffer.Get(), &EFI_GLOBAL_VARIABLE_GUID, attributes, dataSize, data);
    (void)buffer.Release();
    return status;
  }
}

void SaveEssentialVariableNames() {
  UINTN count = 0;
  for (const EssentialVariableRecord* r = mEssentialVariableList; r != nullptr; r = r->Next) ++count;
  if (count == 0) {
    WriteVariable(kEssentialVariableNames, &BOOT_MANAGER_VARIABLE_GUID, kNonVolatileVariable, 0, nullptr);
    return;
  }
  const UINTN size = 2 * count + 6;
  PoolBuffer<UINT16> names(AllocateZeroBootPool(size));
  if (!names) return;
  UINTN at = 0;
  for (const EssentialKindName& kind : kKinds) {
    UINT16& groupCount = names.Get()[at++];
    for (const EssentialVariableRecord* r = mEssentialVariableList; r != nullptr; r = r->Next) {
      if (r->Kind != kind.Kind) continue;
      names.Get()[at++] = r->Number;
      ++groupCount;
    }
  }
  WriteVariable(kEssentialVariableNames, &BOOT_MANAGER_VARIABLE_GUID, kNonVolatileVariable, size, names.Get());
}

EFI_STATUS LoadEssentialVariableNames() {
  UINTN size = 0;
  PoolBuffer<VOID> saved;
  EFI_STATUS status = ReadVariable(kEssentialVariableNames, &BOOT_MANAGER_VARIABLE_GUID, nullptr, &size, saved.Out());
  if (EFI_ERROR(status)) return status;
  const ByteView value(saved.Get(), size);

  // The running system can write this variable too: the three counts must
  // account for exactly the bytes of the value, or the list is unreadable
  // and the caller walks the store instead.
  UINTN at = 0;
  for (UINTN group = 0; group < 3; ++group) {
    UINT16 count = 0;
    if (!value.Read(at, &count)) return EFI_INVALID_PARAMETER;
    at += 2 + 2 * static_cast<UINTN>(count);
  }
  if (at != size) return EFI_INVALID_PARAMETER;

  // Checked above: every count and number read from here on lies inside.
  at = 0;
  for (const EssentialKindName& kind : kKinds) {
    UINT16 count = 0;
    value.Read(at, &count);
    for (at += 2; count != 0; --count, at += 2) {
      UINT16 number = 0;
      value.Read(at, &number);
      status = LoadOneVariable(kind, number);
      if (EFI_ERROR(status)) return status;
    }
  }
  return EFI_SUCCESS;
}

bool EssentialVariableListComplete() { return mEssentialVariableListComplete; }

EFI_STATUS DiscoverBmEssentialVariable() {
  mEssentialVariableListComplete = false;
  if (mBootMode == BOOT_ON_S4_RESUME && !EFI_ERROR(LoadEssentialVariableNames())) {
    mEssentialVariableListComplete = true;
    return EFI_SUCCESS;
  }
  FreeEssentialVariableList();

  // The name the next step starts from: a record's name (owned by the list)
  // or an unmatched name (owned here until the next step has copied it).
  const CHAR16* previous = nullptr;
  PoolBuffer<CHAR16> unmatched;
  for (;;) {
    UINTN nameSize = 0;
    CHAR16* name = nullptr;
    UINTN dataSize = 0;
    VOID* data = nullptr;
    const EFI_STATUS status = NextGlobalVariable(previous, &nameSize, &name, nullptr, &dataSize, &data);
    unmatched.Reset();
    if (EFI_ERROR(status)) {
      ReleasePool(name);
      ReleasePool(data);
      // A walk cut short by pool exhaustion found only part of the store;
      // the saved list an S4 resume relies on stays as it was.
      if (status != EFI_OUT_OF_RESOURCES) SaveEssentialVariableNames();
      mEssentialVariableListComplete = status == EFI_NOT_FOUND;
      return status;
    }
    previous = name;

    const EssentialKindName* matched = nullptr;
    UINT16 number = 0;
    for (const EssentialKindName& kind : kKinds) {
      if (MatchOptionVariableName(kind.Prefix, name, &number)) {
        matched = &kind;
        break;
      }
    }
    if (matched == nullptr) {
      unmatched.Reset(name);
      ReleasePool(data);
      continue;
    }
    EssentialVariableRecord* record = NewRecord(matched->Kind, number, name, dataSize, data);
    if (record == nullptr) {
      ReleasePool(name);
      ReleasePool(data);
      return EFI_OUT_OF_RESOURCES;
    }
    AppendRecord(record);
  }
}

}  // namespace bootmanager
