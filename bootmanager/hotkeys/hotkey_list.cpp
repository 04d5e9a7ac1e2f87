// The hotkey list and its operations.
#include "hotkeys/hotkey_table.h"
#include "lib/pool_buffer.h"
#include "lib/wide_string.h"
#include "options/load_option_list.h"

namespace bootmanager {
namespace {

// Head of a singly linked list that owns its nodes; null means empty. Order is insertion order,
// except that a replaced hotkey keeps its place.
constinit HOTKEY_NODE* mHotkeyList = nullptr;

// The keys have no member of their own: they follow the fixed part of the option directly, so the
// caller must know that the buffer reaches past it.
const EFI_INPUT_KEY* KeysOf(const EFI_KEY_OPTION* option) {
  return reinterpret_cast<const EFI_INPUT_KEY*>(reinterpret_cast<const UINT8*>(option) + sizeof(EFI_KEY_OPTION));
}

// Both the scan code and the character must match. The count comes from KeyData itself, so the
// option must have passed a size check such as KeyOptionFits first.
bool HasKey(const EFI_KEY_OPTION* option, const EFI_INPUT_KEY& key) {
  const UINT32 count = KeyOptionInputKeyCount(option->KeyData);
  const EFI_INPUT_KEY* keys = KeysOf(option);
  for (UINT32 i = 0; i < count; ++i) {
    if (keys[i].ScanCode == key.ScanCode && keys[i].UnicodeChar == key.UnicodeChar) return true;
  }
  return false;
}

// Every key of `inner` occurs among the keys of `outer`.
bool KeysContained(const EFI_KEY_OPTION* inner, const EFI_KEY_OPTION* outer) {
  // Order and repeats don't matter, and with no keys the loop never runs, so an empty option
  // counts as contained in any other.
  const UINT32 count = KeyOptionInputKeyCount(inner->KeyData);
  const EFI_INPUT_KEY* keys = KeysOf(inner);
  for (UINT32 i = 0; i < count; ++i) {
    if (!HasKey(outer, keys[i])) return false;
  }
  return true;
}

// A null text stays null and is no failure. The flag is only ever set, never cleared, so one flag
// can collect the outcome of several copies.
CHAR16* CopyText(const CHAR16* text, bool* failed) {
  if (text == nullptr) return nullptr;
  auto* copy = static_cast<CHAR16*>(AllocateCopyBootPool(WideStrSize(text), text));
  if (copy == nullptr) *failed = true;
  return copy;
}

void FreeNode(HOTKEY_NODE* node) {
  HotkeyFreeDisplayRecord(node->DisplayRecord);
  ReleasePool(node->KeyOption);
  ReleasePool(node);
}

// A new node with its own copies of the key option and of the record.
EFI_STATUS HotkeyCreateNode(UINT16 number, UINTN size, const EFI_KEY_OPTION* keyOption,
                            const HOTKEY_DISPLAY_RECORD* record, HOTKEY_NODE** out) {
  // Zeroed memory keeps the pointers not yet filled null, so FreeNode never sees garbage when a
  // later copy fails.
  auto* node = static_cast<HOTKEY_NODE*>(AllocateZeroBootPool(sizeof(HOTKEY_NODE)));
  if (node == nullptr) return EFI_OUT_OF_RESOURCES;
  node->Number = number;
  node->Size = size;
  // The copy takes all `size` bytes, which may go beyond the keys when the option comes from a
  // whole stored value.
  node->KeyOption = static_cast<EFI_KEY_OPTION*>(AllocateCopyBootPool(size, keyOption));
  bool failed = node->KeyOption == nullptr;
  if (record != nullptr) {
    node->DisplayRecord = HotkeyCopyDisplayRecord(record);
    failed = failed || node->DisplayRecord == nullptr;
  }
  if (failed) {
    FreeNode(node);
    return EFI_OUT_OF_RESOURCES;
  }
  *out = node;
  return EFI_SUCCESS;
}

// A key option whose keys do not lie inside the bytes given is refused
// before anything reads them.
bool KeyOptionFits(UINTN size, const EFI_KEY_OPTION* keyOption) {
  // The fixed part must fit before KeyData may be read for the count. With 10 fixed bytes and 4
  // per key, two keys need 18 bytes, so a size of 14 is refused.
  return keyOption != nullptr && size >= sizeof(EFI_KEY_OPTION) &&
         size >= KeyOptionSize(KeyOptionInputKeyCount(keyOption->KeyData));
}

// Links a new node for the hotkey unless its keys conflict with another
// hotkey: in the place of `replaced` (a node of the same number, which is
// freed), else at the tail.
EFI_STATUS InsertNode(UINT16 number, UINTN size, const EFI_KEY_OPTION* keyOption,
                      const HOTKEY_DISPLAY_RECORD* record, HOTKEY_NODE* replaced) {
  // Checked before anything is allocated or changed. A replacement skips its own number, or a
  // hotkey could not be registered again with the same keys.
  if (HotkeyConflicts(keyOption, replaced != nullptr ? number : kHotkeyCompareAll)) return EFI_ACCESS_DENIED;
  HOTKEY_NODE* node = nullptr;
  const EFI_STATUS status = HotkeyCreateNode(number, size, keyOption, record, &node);
  if (EFI_ERROR(status)) return status;
  // Walks the links rather than the nodes, so the head needs no special case. With `replaced` null
  // it stops at the final null link.
  HOTKEY_NODE** link = &mHotkeyList;
  while (*link != nullptr && *link != replaced) link = &(*link)->Next;
  // The new node is complete by now: a failed allocation has left the old one in place, and the
  // arguments may even point into the node freed here.
  if (replaced != nullptr) {
    node->Next = replaced->Next;
    FreeNode(replaced);
  }
  *link = node;
  return EFI_SUCCESS;
}

}  // namespace

HOTKEY_NODE* HotkeyListHead() { return mHotkeyList; }

HOTKEY_DISPLAY_RECORD* HotkeyCopyDisplayRecord(const HOTKEY_DISPLAY_RECORD* record) {
  auto* copy = static_cast<HOTKEY_DISPLAY_RECORD*>(AllocateCopyBootPool(sizeof(HOTKEY_DISPLAY_RECORD), record));
  if (copy == nullptr) return nullptr;
  // The copied struct still holds the source's text pointers. All four must be overwritten before
  // any cleanup, or HotkeyFreeDisplayRecord would free the caller's texts; hence a flag instead of
  // an early return.
  bool failed = false;
  copy->Prompt = CopyText(record->Prompt, &failed);
  copy->Message = CopyText(record->Message, &failed);
  copy->KeyName = CopyText(record->KeyName, &failed);
  copy->OptionalData = CopyText(record->OptionalData, &failed);
  if (failed) {
    HotkeyFreeDisplayRecord(copy);
    return nullptr;
  }
  return copy;
}

void HotkeyFreeDisplayRecord(HOTKEY_DISPLAY_RECORD* record) {
  if (record == nullptr) return;
  ReleasePool(record->Prompt);
  ReleasePool(record->Message);
  ReleasePool(record->KeyName);
  ReleasePool(record->OptionalData);
  ReleasePool(record);
}

// The number is 32 bits wide so that kHotkeyCompareAll equals no node's 16-bit number.
BOOLEAN HotkeyConflicts(const EFI_KEY_OPTION* keyOption, UINT32 exceptNumber) {
  if (keyOption == nullptr) return false;
  for (const HOTKEY_NODE* node = mHotkeyList; node != nullptr; node = node->Next) {
    if (node->Number == exceptNumber) continue;
    const EFI_KEY_OPTION* other = node->KeyOption;
    // XOR leaves the bits that differ, and the mask limits them to modifiers, so differing key
    // counts don't matter here.
    if (((other->KeyData ^ keyOption->KeyData) & EFI_BOOT_KEY_MODIFIER_MASK) != 0) continue;
    // Either direction counts: F2 alone conflicts with F2+F5, but F2+F5 and F2+F6 can coexist.
    if (KeysContained(keyOption, other) || KeysContained(other, keyOption)) return true;
  }
  return false;
}

EFI_STATUS HotkeyAdd(UINT16 number, UINTN size, const EFI_KEY_OPTION* keyOption, const HOTKEY_DISPLAY_RECORD* record) {
  if (!KeyOptionFits(size, keyOption)) return EFI_INVALID_PARAMETER;
  // Unlike HotkeyRegister, a number in use is an error here, not a replacement.
  if (!EFI_ERROR(HotkeyFind(number, nullptr))) return EFI_ACCESS_DENIED;
  return InsertNode(number, size, keyOption, record, nullptr);
}

EFI_STATUS HotkeyRegister(UINT16 number, UINTN size, EFI_KEY_OPTION* keyOption, const HOTKEY_DISPLAY_RECORD* record) {
  if (!KeyOptionFits(size, keyOption) || KeyOptionInputKeyCount(keyOption->KeyData) == 0)
    return EFI_INVALID_PARAMETER;
  UINT32 crc = 0;
  // Looked up before the list is touched, so a failed lookup changes nothing. The CRC goes into
  // the caller's option because InsertNode copies from there.
  const EFI_STATUS found = GetBootOptionCrc(keyOption->BootOption, &crc);
  if (EFI_ERROR(found)) return found;
  keyOption->BootOptionCrc = crc;

  HOTKEY_NODE* existing = nullptr;
  // The status is ignored: when nothing is found `existing` stays null, and InsertNode appends.
  HotkeyFind(number, &existing);
  const EFI_STATUS status = InsertNode(number, size, keyOption, record, existing);
  if (EFI_ERROR(status)) return status;
  // Must come after the insertion, since the variable is built from the node found under this
  // number.
  return HotkeyWriteKeyOption(number);
}

EFI_STATUS HotkeyRemove(UINT16 number) {
  for (HOTKEY_NODE** link = &mHotkeyList; *link != nullptr; link = &(*link)->Next) {
    if ((*link)->Number != number) continue;
    HOTKEY_NODE* node = *link;
    *link = node->Next;
    FreeNode(node);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HotkeyFind(UINT16 number, HOTKEY_NODE** node) {
  for (HOTKEY_NODE* n = mHotkeyList; n != nullptr; n = n->Next) {
    if (n->Number != number) continue;
    if (node != nullptr) *node = n;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HotkeyNextFreeNumber(UINT16* number) {
  if (number == nullptr) return EFI_INVALID_PARAMETER;
  UINT32 next = 0;
  for (const HOTKEY_NODE* n = mHotkeyList; n != nullptr; n = n->Next) {
    // Gaps are not reused: 0, 1 and 5 give 6. The sum is kept in 32 bits, so FFFF gives 10000
    // instead of wrapping to 0.
    if (n->Number + 1u > next) next = n->Number + 1u;
  }
  // Key#### has four digits: past FFFF there is no number left.
  if (next > 0xFFFF) return EFI_OUT_OF_RESOURCES;
  *number = static_cast<UINT16>(next);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
