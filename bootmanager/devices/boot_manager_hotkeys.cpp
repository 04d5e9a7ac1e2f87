// The hotkey members of the boot manager protocol: copies of the hotkey
// list's nodes, with the address of each node's live match state, and
// changes to the hotkeys.
#include "devices/boot_manager_protocol.h"
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_table.h"
#include "lib/pool_memory.h"

namespace bootmanager::manager {
namespace {

// The fixed part of a key option: 4 bytes of key data, 4 of CRC and 2 of option number.
constexpr UINTN kKeyOptionHeaderSize = 10;  // KeyData, BootOptionCrc, BootOption
constexpr UINTN kKeyOptionKeySize = 4;      // one EFI_INPUT_KEY

// Copies the key option and any display record, but points MatchState into the node itself, so
// that pointer is good only while the node exists. `*slot` is written only on success, which keeps
// a caller's partial chain properly ended.
EFI_STATUS BuildHotkeyRecord(HOTKEY_NODE* node, BOOT_MANAGER_HOTKEY_RECORD** slot) {
  auto* record = static_cast<BOOT_MANAGER_HOTKEY_RECORD*>(AllocateZeroBootPool(sizeof(BOOT_MANAGER_HOTKEY_RECORD)));
  if (record == nullptr) return EFI_OUT_OF_RESOURCES;
  record->HotkeyNumber = node->Number;
  record->KeyOption = static_cast<EFI_KEY_OPTION*>(AllocateCopyBootPool(node->Size, node->KeyOption));
  if (node->DisplayRecord != nullptr) record->DisplayRecord = HotkeyCopyDisplayRecord(node->DisplayRecord);
  // A missing display record is an error only if the node had one to copy.
  if (record->KeyOption == nullptr || (node->DisplayRecord != nullptr && record->DisplayRecord == nullptr)) {
    // The record was zeroed, so its Next is null and only this record is freed.
    FreeHotkeyRecords(record);
    return EFI_OUT_OF_RESOURCES;
  }
  record->MatchState = &node->MatchState;
  *slot = record;
  return EFI_SUCCESS;
}

}  // namespace

// Reads Next before releasing the record that holds it. MatchState is not released, as it belongs
// to the hotkey node.
void FreeHotkeyRecords(BOOT_MANAGER_HOTKEY_RECORD* List) {
  while (List != nullptr) {
    BOOT_MANAGER_HOTKEY_RECORD* next = List->Next;
    ReleasePool(List->KeyOption);
    HotkeyFreeDisplayRecord(static_cast<HOTKEY_DISPLAY_RECORD*>(List->DisplayRecord));
    ReleasePool(List);
    List = next;
  }
}

// An empty hotkey list succeeds with a null `*List`. If one copy fails, the records built so far
// are freed and the caller receives nothing.
EFI_STATUS EFIAPI GetAllHotkeys(BOOT_MANAGER_HOTKEY_RECORD** List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  HOTKEY_NODE* head = nullptr;
  GetHotkeyListHead(&head);
  BOOT_MANAGER_HOTKEY_RECORD** slot = List;
  for (HOTKEY_NODE* node = head; node != nullptr; node = node->Next) {
    EFI_STATUS status = BuildHotkeyRecord(node, slot);
    if (EFI_ERROR(status)) {
      FreeHotkeyRecords(*List);
      *List = nullptr;
      return status;
    }
    // Moves to the new record's Next field, so the chain keeps the order of the nodes.
    slot = &(*slot)->Next;
  }
  return EFI_SUCCESS;
}

// Returns a chain of one record, which FreeHotkeyRecords can free.
EFI_STATUS EFIAPI GetHotkey(UINT16 HotkeyNumber, BOOT_MANAGER_HOTKEY_RECORD** List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  HOTKEY_NODE* head = nullptr;
  GetHotkeyListHead(&head);
  for (HOTKEY_NODE* node = head; node != nullptr; node = node->Next)
    if (node->Number == HotkeyNumber) return BuildHotkeyRecord(node, List);
  return EFI_NOT_FOUND;
}

// Serves as delete, create and change, depending on which fields are set.
EFI_STATUS EFIAPI SetHotkey(BOOT_MANAGER_HOTKEY_RECORD* Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  // An existing number with neither key option nor display record is a request to delete.
  if (Record->HotkeyNumber != BOOT_MANAGER_NEW_NUMBER && Record->KeyOption == nullptr &&
      Record->DisplayRecord == nullptr) {
    HotkeyRemove(Record->HotkeyNumber);
    HotkeyDeleteKeyOption(Record->HotkeyNumber);
    return EFI_SUCCESS;
  }
  if (Record->KeyOption == nullptr) return EFI_INVALID_PARAMETER;
  if (Record->HotkeyNumber == BOOT_MANAGER_NEW_NUMBER) {
    UINT16 number = 0;
    EFI_STATUS status = HotkeyNextFreeNumber(&number);
    if (EFI_ERROR(status)) return status;
    // Written into the caller's record, which is how the caller learns the number chosen.
    Record->HotkeyNumber = number;
  }
  UINT32 keyData = 0;
  // Copied bytewise, so the caller's key option need not be aligned.
  MoveMemory(&keyData, Record->KeyOption, sizeof(keyData));
  // The top two bits of the key data hold the number of keys, 0 to 3. Two keys give 10 + 4 * 2 =
  // 18 bytes.
  const UINTN size = kKeyOptionHeaderSize + kKeyOptionKeySize * (keyData >> 30);
  return HotkeyRegister(Record->HotkeyNumber, size, Record->KeyOption,
                        static_cast<const HOTKEY_DISPLAY_RECORD*>(Record->DisplayRecord));
}

}  // namespace bootmanager::manager
