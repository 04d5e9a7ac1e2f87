// The option members of the boot manager protocol: records of the boot
// options (with the devices a device-class option stands for now), the
// default-table row an option came from, and changes to options and to
// "BootOrder". Every record handed out is the caller's.
#include "devices/boot_manager_protocol.h"
#include "devices/boot_option_node.h"
#include "devices/boot_option_providers.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/wide_string.h"
#include "options/load_option_list.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"
#include "tables/default_load_option_table.h"
#include "tables/table_device_path.h"

namespace bootmanager::manager {
namespace {

constexpr CHAR16 kBootOrder[] = u"BootOrder";
constexpr CHAR16 kProtectedBootOptions[] = u"ProtectedBootOptions";
// Sizes the array on the stack that SetBootOrder fills.
constexpr UINTN kMaxBootOrderEntries = 32;
// In bytes, 1024, terminator included; a provider's text that does not end within it is left out
// of the record.
constexpr UINTN kMaxEntryDescriptionSize = 512 * sizeof(CHAR16);

// Null here can mean either nothing to copy or no pool, so callers that must tell them apart look
// at the size and source again.
VOID* CopyOrNull(UINTN size, const VOID* source) {
  return size == 0 || source == nullptr ? nullptr : AllocateCopyBootPool(size, source);
}

// Calls FreeOptionRecords for the children, which calls back here for each of them, so a whole
// tree is released. It does not follow Next; walking the chain is left to FreeOptionRecords.
void FreeRecord(BOOT_MANAGER_OPTION_RECORD* record) {
  FreeOptionRecords(record->Children);
  ReleasePool(record->Description);
  ReleasePool(record->DevicePath);
  ReleasePool(record->OptionalData);
  ReleasePool(record);
}

// Copies the buffers that a record points to; false (with the copies made
// so far released) when the pool runs out.
bool CopyRecordData(BOOT_MANAGER_OPTION_RECORD* record, const CHAR16* description, const VOID* path,
                    const VOID* optionalData) {
  // The record's size fields must be filled in before this call, as they decide how much is
  // copied.
  record->Description = static_cast<CHAR16*>(CopyOrNull(record->DescriptionSize, description));
  record->DevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(CopyOrNull(record->DevicePathSize, path));
  record->OptionalData = CopyOrNull(record->OptionalDataSize, optionalData);
  // Only a copy that was due and is missing counts as failure. A null source with a nonzero size
  // passes, which RowRecord uses to supply the path itself.
  if ((record->DescriptionSize != 0 && description != nullptr && record->Description == nullptr) ||
      (record->DevicePathSize != 0 && path != nullptr && record->DevicePath == nullptr) ||
      (record->OptionalDataSize != 0 && optionalData != nullptr && record->OptionalData == nullptr)) {
    ReleasePool(record->Description);
    ReleasePool(record->DevicePath);
    ReleasePool(record->OptionalData);
    return false;
  }
  return true;
}

// Makes a flat copy without children; AddChildren adds those where they are wanted.
EFI_STATUS CopyOptionRecord(const LoadOptionRecord* option, BOOT_MANAGER_OPTION_RECORD** out) {
  auto* record = static_cast<BOOT_MANAGER_OPTION_RECORD*>(AllocateZeroBootPool(sizeof(BOOT_MANAGER_OPTION_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  record->OptionNumber = option->OptionNumber;
  record->Attributes = option->Attributes;
  record->DescriptionSize = option->DescriptionSize;
  record->DevicePathSize = option->FilePathListLength;
  record->PathCount = option->PathCount;
  record->OptionalDataSize = option->OptionalDataSize;
  record->GroupIndex = BOOT_MANAGER_OPTION_GROUP;
  if (!CopyRecordData(record, option->Description, option->FilePath, option->OptionalData)) {
    // CopyRecordData has already released its buffers, so only the record itself remains;
    // FreeRecord would release them a second time.
    ReleasePool(record);
    return EFI_OUT_OF_RESOURCES;
  }
  *out = record;
  return EFI_SUCCESS;
}

// A child record: one device that the option stands for now.
EFI_STATUS CopyChildRecord(const LoadOptionRecord* option, const BOOT_OPTION_PROVIDER_ENTRY* entry,
                           BOOT_MANAGER_OPTION_RECORD** out) {
  auto* record = static_cast<BOOT_MANAGER_OPTION_RECORD*>(AllocateZeroBootPool(sizeof(BOOT_MANAGER_OPTION_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  // Number and optional data come from the option, whereas attributes, text and path come from the
  // provider's entry.
  record->OptionNumber = option->OptionNumber;
  record->Attributes = entry->Attributes;
  // Entries come from whichever driver installed the provider: the text is
  // taken only when it ends within a bound, the path only when it fits its size.
  record->DescriptionSize =
      entry->Description == nullptr ? 0 : WideStrSizeBounded(entry->Description, kMaxEntryDescriptionSize);
  record->DevicePathSize = entry->DevicePathSize;
  record->PathCount = entry->InstanceCount;
  record->OptionalDataSize = option->OptionalDataSize;
  record->GroupIndex = entry->GroupIndex;
  if (!CopyRecordData(record, entry->Description, entry->DevicePath, option->OptionalData)) {
    ReleasePool(record);
    return EFI_OUT_OF_RESOURCES;
  }
  *out = record;
  return EFI_SUCCESS;
}

// The devices a BootOptionProtocol option stands for, as child records. A
// provider that is missing or finds nothing leaves the record without children.
EFI_STATUS AddChildren(const LoadOptionRecord* option, BOOT_MANAGER_OPTION_RECORD* record) {
  // The option's path node names a provider by GUID and carries the indexes to ask it for. An
  // option with an ordinary path does not parse as such a node and stays without children.
  BootOptionNode node;
  if (!ParseBootOptionNode(record->DevicePath, &node)) return EFI_SUCCESS;
  BOOT_OPTION_PROVIDER_PROTOCOL* provider = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&node.ProviderGuid, nullptr, reinterpret_cast<VOID**>(&provider))) ||
      provider == nullptr)
    return EFI_SUCCESS;
  BOOT_OPTION_PROVIDER_ENTRY* entries = nullptr;
  if (EFI_ERROR(provider->GetBootOptions(provider, const_cast<UINT8*>(node.Indexes), node.IndexCount, &entries))) {
    // A provider may have built part of its list before failing, so whatever it returned is
    // released.
    FreeProviderEntries(entries);
    return EFI_SUCCESS;
  }
  BOOT_MANAGER_OPTION_RECORD** slot = &record->Children;
  for (const BOOT_OPTION_PROVIDER_ENTRY* entry = entries; entry != nullptr; entry = entry->Next) {
    // Skipping leaves `slot` where it is, so the next usable entry links in without a gap.
    if (entry->DevicePath == nullptr || !IsValidDevicePath(entry->DevicePath, entry->DevicePathSize)) continue;
    EFI_STATUS status = CopyChildRecord(option, entry, slot);
    if (EFI_ERROR(status)) {
      FreeProviderEntries(entries);
      // Children linked so far stay attached to the record, and the caller frees them along with
      // it.
      return status;
    }
    slot = &(*slot)->Next;
  }
  // The child records hold their own copies, so the provider's list can go.
  FreeProviderEntries(entries);
  return EFI_SUCCESS;
}

// Publishes the record through `slot` only when it is complete, so a failure leaves the caller's
// chain ending at the previous record.
EFI_STATUS BuildOptionRecord(const LoadOptionRecord* option, BOOT_MANAGER_OPTION_RECORD** slot) {
  BOOT_MANAGER_OPTION_RECORD* record = nullptr;
  EFI_STATUS status = CopyOptionRecord(option, &record);
  if (EFI_ERROR(status)) return status;
  status = AddChildren(option, record);
  if (EFI_ERROR(status)) {
    FreeRecord(record);
    return status;
  }
  *slot = record;
  return EFI_SUCCESS;
}

// Instances are separated by end-instance nodes, so the count starts at one: a path with two
// separators has three instances.
UINTN InstanceCount(const EFI_DEVICE_PATH_PROTOCOL* path) {
  UINTN count = 1;
  DevicePathWalker walker(path, DevicePathSize(path));
  for (DevicePathNode node; walker.Next(&node);)
    if (node.IsEndInstance()) ++count;
  return count;
}

// The record of a default-table row, under the option's number.
EFI_STATUS RowRecord(const DEFAULT_LOAD_OPTION_ROW* row, PoolBuffer<EFI_DEVICE_PATH_PROTOCOL>& rowPath,
                     UINT16 number, BOOT_MANAGER_OPTION_RECORD** out) {
  // Takes over the row's converted path instead of copying it. The path leaves `rowPath` only
  // after the last step that can fail, so on failure the caller's buffer still releases it.
  auto* record = static_cast<BOOT_MANAGER_OPTION_RECORD*>(AllocateZeroBootPool(sizeof(BOOT_MANAGER_OPTION_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  record->OptionNumber = number;
  record->Attributes = row->Attributes;
  record->DescriptionSize = row->Description == nullptr ? 0 : WideStrSize(row->Description);
  record->DevicePathSize = static_cast<UINT16>(DevicePathSize(rowPath.Get()));
  record->PathCount = InstanceCount(rowPath.Get());
  record->OptionalDataSize = row->OptionalData == nullptr ? 0 : static_cast<UINT32>(WideStrSize(row->OptionalData));
  record->GroupIndex = BOOT_MANAGER_OPTION_GROUP;
  // The null path makes CopyRecordData skip that buffer although DevicePathSize is already set.
  if (!CopyRecordData(record, row->Description, nullptr, row->OptionalData)) {
    ReleasePool(record);
    return EFI_OUT_OF_RESOURCES;
  }
  record->DevicePath = rowPath.Release();
  *out = record;
  return EFI_SUCCESS;
}

// Looks at the sizes as well as the pointers, so a record with a size but no buffer is not taken
// for empty. Number, group and children play no part.
bool IsEmptyRecord(const BOOT_MANAGER_OPTION_RECORD* record) {
  return record->Attributes == 0 && record->DescriptionSize == 0 && record->Description == nullptr &&
         record->DevicePathSize == 0 && record->DevicePath == nullptr && record->PathCount == 0 &&
         record->OptionalDataSize == 0 && record->OptionalData == nullptr;
}

}  // namespace

void FreeOptionRecords(BOOT_MANAGER_OPTION_RECORD* List) {
  while (List != nullptr) {
    BOOT_MANAGER_OPTION_RECORD* next = List->Next;
    FreeRecord(List);
    List = next;
  }
}

// Reports one name, "BootOrder". The caller owns both the array and the string in it.
EFI_STATUS EFIAPI GetBootOrderVariableNames(CHAR16*** Names, UINTN* Count) {
  if (Names == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  PoolBuffer<CHAR16> name(AllocateCopyBootPool(sizeof(kBootOrder), kBootOrder));
  if (!name) return EFI_OUT_OF_RESOURCES;
  auto* array = static_cast<CHAR16**>(AllocateBootPool(sizeof(CHAR16*)));
  if (array == nullptr) return EFI_OUT_OF_RESOURCES;
  // Ownership leaves `name` only once the array exists; if that allocation fails, the string is
  // released automatically.
  array[0] = name.Release();
  *Names = array;
  *Count = 1;
  return EFI_SUCCESS;
}

// Returns the options in the order the variable lists them, with the children of device-class
// options. A null name selects "BootOrder", and any other name is read as given.
EFI_STATUS EFIAPI GetBootList(CHAR16* VariableName, UINTN* Reserved1, UINTN* Reserved2,
                              BOOT_MANAGER_OPTION_RECORD** List) {
  if (Reserved1 == nullptr || Reserved2 == nullptr || List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  PoolBuffer<UINT16> order;
  UINTN size = 0;
  EFI_STATUS status =
      ReadGlobalVariable(VariableName != nullptr ? VariableName : kBootOrder, nullptr, &size, reinterpret_cast<VOID**>(order.Out()));
  if (EFI_ERROR(status)) return status;
  *Reserved1 = 0;
  *Reserved2 = 0;
  BOOT_MANAGER_OPTION_RECORD** slot = List;
  // Whole entries only: 5 bytes yield two numbers and the odd byte is ignored.
  for (UINTN i = 0; i < size / sizeof(UINT16); ++i) {
    LoadOptionRecord* option = nullptr;
    // A number in the order without a matching option is skipped, so the result can be shorter
    // than the variable.
    if (EFI_ERROR(FindBootOption(order.Get()[i], &option))) continue;
    status = BuildOptionRecord(option, slot);
    if (EFI_ERROR(status)) {
      // A caller that sees the failure has nothing to free.
      FreeOptionRecords(*List);
      *List = nullptr;
      return status;
    }
    slot = &(*slot)->Next;
  }
  return EFI_SUCCESS;
}

// Checks the name, the protected options and the length before writing, so a refused call leaves
// the stored order unchanged. Only the records' numbers are used.
EFI_STATUS EFIAPI SetBootOrder(CHAR16* VariableName, BOOT_MANAGER_OPTION_RECORD* List) {
  if (VariableName != nullptr && WideStrCompare(VariableName, kBootOrder) != 0) return EFI_NOT_FOUND;
  PoolBuffer<UINT16> protectedNumbers;
  UINTN protectedSize = 0;
  if (EFI_ERROR(ReadGlobalVariable(kProtectedBootOptions, nullptr, &protectedSize,
                                   reinterpret_cast<VOID**>(protectedNumbers.Out()))))
    return EFI_NOT_FOUND;
  for (UINTN i = 0; i < protectedSize / sizeof(UINT16); ++i) {
    // Each protected number must appear somewhere in the new list; its position is free. With 3
    // and 5 protected, the order 5, 1, 3 passes and 5, 1 is denied.
    bool listed = false;
    for (const BOOT_MANAGER_OPTION_RECORD* record = List; record != nullptr && !listed; record = record->Next)
      listed = record->OptionNumber == protectedNumbers.Get()[i];
    if (!listed) return EFI_ACCESS_DENIED;
  }
  UINT16 numbers[kMaxBootOrderEntries];
  UINTN count = 0;
  for (const BOOT_MANAGER_OPTION_RECORD* record = List; record != nullptr; record = record->Next) {
    // Tested before the store, so 32 records fit and a 33rd ends the call without overrunning the
    // array.
    if (count == kMaxBootOrderEntries) return EFI_OUT_OF_RESOURCES;
    numbers[count++] = record->OptionNumber;
  }
  // For an empty list, size 0 and null are passed instead of the unfilled array.
  return WriteGlobalVariable(kBootOrder, kNonVolatileVariable, count * sizeof(UINT16), count == 0 ? nullptr : numbers);
}

// Follows the option list rather than "BootOrder", so options absent from the order are included.
// The records carry no children.
EFI_STATUS EFIAPI GetAllLoadOptions(BOOT_MANAGER_OPTION_RECORD** List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  LoadOptionRecord* head = nullptr;
  // An empty list is reported as not found, unlike an empty result from GetBootList.
  if (EFI_ERROR(GetBootOptionList(&head)) || head == nullptr) return EFI_NOT_FOUND;
  BOOT_MANAGER_OPTION_RECORD** slot = List;
  for (const LoadOptionRecord* option = head; option != nullptr; option = option->Next) {
    EFI_STATUS status = CopyOptionRecord(option, slot);
    if (EFI_ERROR(status)) {
      FreeOptionRecords(*List);
      *List = nullptr;
      return status;
    }
    // CopyOptionRecord left the new record's Next null, so the chain is properly ended after every
    // step.
    slot = &(*slot)->Next;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetLoadOption(UINT16 OptionNumber, BOOT_MANAGER_OPTION_RECORD** Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  LoadOptionRecord* option = nullptr;
  EFI_STATUS status = FindBootOption(OptionNumber, &option);
  if (EFI_ERROR(status)) return status;
  return CopyOptionRecord(option, Record);
}

// Finds the table row by path, not by number: the first row whose path matches the start of the
// option's path list supplies the defaults.
EFI_STATUS EFIAPI GetDefaultLoadOption(UINT16 OptionNumber, BOOT_MANAGER_OPTION_RECORD** Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  LoadOptionRecord* option = nullptr;
  EFI_STATUS status = FindBootOption(OptionNumber, &option);
  if (EFI_ERROR(status)) return status;
  for (UINTN position = 0;; ++position) {
    const DEFAULT_LOAD_OPTION_ROW* row = DefaultLoadOptionRowAt(*mDefaultLoadOptionTable, position);
    // The table ends at a flagged row or where no row exists; this is the loop's exit when nothing
    // matches.
    if (row == nullptr || (row->Flags & kDefaultRowEndOfTable) != 0) return EFI_NOT_FOUND;
    // Declared inside the loop so that each rejected row's path is released before the next is
    // converted.
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> rowPath;
    if (row->DevicePathText == nullptr || EFI_ERROR(TableTextToDevicePath(row->DevicePathText, rowPath.Out())) ||
        !rowPath)
      continue;
    const UINTN rowSize = DevicePathSize(rowPath.Get());
    // The length test comes first, because CompareMemory reads rowSize bytes from the option. An
    // option path longer than the row's can still match, since only the first rowSize bytes are
    // compared.
    if (rowSize == 0 || rowSize > option->FilePathListLength ||
        CompareMemory(option->FilePath, rowPath.Get(), rowSize) != 0)
      continue;
    return RowRecord(row, rowPath, OptionNumber, Record);
  }
}

// Deletes, creates or replaces a boot option. The record's contents are checked before a new
// number is sought, so a malformed record does not use one up.
EFI_STATUS EFIAPI SetLoadOption(BOOT_MANAGER_OPTION_RECORD* Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  // With BOOT_MANAGER_NEW_NUMBER there is nothing to delete, so an empty record of that kind goes
  // on to the checks and fails for lack of a path.
  if (Record->OptionNumber != BOOT_MANAGER_NEW_NUMBER && IsEmptyRecord(Record)) {
    LoadOptionRecord* option = nullptr;
    // The option may be missing from the list while its variable exists, so the variable is
    // deleted in either case, and the call reports success.
    if (!EFI_ERROR(FindBootOption(Record->OptionNumber, &option))) RemoveLoadOption(option);
    DeleteBootOptionVariable(Record->OptionNumber);
    return EFI_SUCCESS;
  }
  // The caller's sizes bound what is read of its buffers.
  if (Record->DevicePath == nullptr || !IsValidDevicePath(Record->DevicePath, Record->DevicePathSize))
    return EFI_INVALID_PARAMETER;
  // A description must end within the size the caller states; zero from the bounded measure means
  // that it does not. A null description is allowed and becomes an empty string below.
  if (Record->Description != nullptr && WideStrSizeBounded(Record->Description, Record->DescriptionSize) == 0)
    return EFI_INVALID_PARAMETER;
  if (Record->OptionalDataSize != 0 && Record->OptionalData == nullptr) return EFI_INVALID_PARAMETER;
  if (Record->OptionNumber == BOOT_MANAGER_NEW_NUMBER) {
    UINT16 number = 0;
    EFI_STATUS status = FindFreeOptionNumber(&number, LOAD_OPTION_TYPE_BOOT);
    if (EFI_ERROR(status)) return status;
    // Stored in the caller's record before the option is created, so the caller sees the number
    // even if creation then fails.
    Record->OptionNumber = number;
  }
  return CreateLoadOption(Record->OptionNumber, LOAD_OPTION_TYPE_BOOT, Record->Attributes,
                          Record->Description != nullptr ? Record->Description : u"", Record->DevicePath,
                          Record->OptionalDataSize, Record->OptionalData, nullptr);
}

}  // namespace bootmanager::manager
