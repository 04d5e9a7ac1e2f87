// The hotkey list: key combinations that, pressed during start-up, launch one
// Boot#### option. It holds the hotkeys of the stored Key#### variables and,
// on a first boot, those of the default table, and keeps each hotkey's
// Key#### variable in step with it.
//
// Key#### value in this program's form:
//
//   +----------------+---------------------------+------------------------------------+
//   | EFI_KEY_OPTION | HOTKEY_DISPLAY_RECORD     | texts, 0-terminated, back to back: |
//   | 10 + 4 x keys  | 72 bytes, text slots hold | prompt, message, key name,         |
//   |                | offsets from the value    | optional data (those present)      |
//   +----------------+---------------------------+------------------------------------+
//
// The record and texts are optional: a value that is only the key option
// (the form other UEFI components write) has no display record.
#pragma once

#include "uefi/hii.h"
#include "uefi/load_option.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/uefi.h"

struct EFI_HII_IMAGE_PROTOCOL;
struct IMAGE_PACKAGE_DISPLAY_PROTOCOL;

namespace bootmanager {

struct DEFAULT_LOAD_OPTION_ROW;

// The texts and screen place of a hotkey's prompt, carried and stored with
// the hotkey; nothing in this driver draws the texts.
struct HOTKEY_DISPLAY_RECORD {
  CHAR16* Prompt;   // e.g. "F5 = Boot Menu"
  CHAR16* Message;  // e.g. "Entering Boot Menu"
  UINT64 Column;
  UINT64 Row;
  CHAR16* KeyName;
  CHAR16* OptionalData;
  UINT16 Extra1;
  UINT16 Extra2;
  UINT32 Extra3;
  UINT16 Extra4;
  UINT16 Extra5;
  UINT32 Extra6;
  UINT16 Extra7;
  UINT16 Extra8;
  UINT8 Reserved[4];
};
static_assert(sizeof(HOTKEY_DISPLAY_RECORD) == 72);

// Match-state bits (owned by hotkey detection): bit k = key k seen, bit
// InputKeyCount = a key matched.
constexpr UINT32 kHotkeyExcluded = 1u << 30;
constexpr UINT32 kHotkeyTaken = 0x80000000;

struct HOTKEY_NODE {
  UINT16 Number;  // the #### of Key####
  UINT64 Size;    // bytes of the KeyOption copy
  EFI_KEY_OPTION* KeyOption;
  HOTKEY_DISPLAY_RECORD* DisplayRecord;  // deep copy, or null
  UINT32 MatchState;
  HOTKEY_NODE* Next;
};

// Number given to HotkeyConflicts to compare with every node.
constexpr UINT32 kHotkeyCompareAll = 0xFFFFFFFF;

// Builds the hotkey list from the stored Key#### variables and the default
// table, and publishes the prompt strings and images. `input` is passed
// through. Always EFI_SUCCESS.
EFI_STATUS InitializeHotKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input);
// The first node of the list; null when it is empty.
HOTKEY_NODE* HotkeyListHead();

// A pool copy of `record` with its own copies of the texts; null when the
// pool runs out (nothing is left allocated then).
HOTKEY_DISPLAY_RECORD* HotkeyCopyDisplayRecord(const HOTKEY_DISPLAY_RECORD* record);
// Frees a record made by HotkeyCopyDisplayRecord with its texts; null is accepted.
void HotkeyFreeDisplayRecord(HOTKEY_DISPLAY_RECORD* record);

// Adds or replaces hotkey `number` (its key option must have a key and aim at
// an existing Boot####, whose CRC it takes) and writes its Key####.
EFI_STATUS HotkeyRegister(UINT16 number, UINTN size, EFI_KEY_OPTION* keyOption, const HOTKEY_DISPLAY_RECORD* record);
// Appends a new hotkey without storing it; EFI_ACCESS_DENIED when the number
// is in use or the keys conflict with a hotkey of the list.
EFI_STATUS HotkeyAdd(UINT16 number, UINTN size, const EFI_KEY_OPTION* keyOption, const HOTKEY_DISPLAY_RECORD* record);
// Unlinks and frees the node (its Key#### stays).
EFI_STATUS HotkeyRemove(UINT16 number);
EFI_STATUS HotkeyFind(UINT16 number, HOTKEY_NODE** node);
// One more than the highest number in the list, 0 for an empty list.
EFI_STATUS HotkeyNextFreeNumber(UINT16* number);
// Writes the node's Key#### variable.
EFI_STATUS HotkeyWriteKeyOption(UINT16 number);
// Deletes Key####.
EFI_STATUS HotkeyDeleteKeyOption(UINT16 number);
// Refreshes the BootOptionCrc of the first hotkey aimed at Boot####
// `bootOptionNumber`, in the list and in its Key#### variable.
EFI_STATUS HotkeyUpdateBootOptionCrc(UINT16 bootOptionNumber);
// True when the keys of `keyOption` (whose keys the caller has checked to
// lie inside it) and of a node other than `exceptNumber` nest with the same
// modifiers.
BOOLEAN HotkeyConflicts(const EFI_KEY_OPTION* keyOption, UINT32 exceptNumber);
// A new key option (pool, the caller frees it) for a default-table row,
// aimed at the option that the row created.
EFI_STATUS HotkeyFromTableRow(const DEFAULT_LOAD_OPTION_ROW* row, EFI_KEY_OPTION** keyOption, UINTN* size);
// Adds and stores the default table's hotkeys on a first boot or while the
// list is empty.
void HotkeyAddDefaults();

// What the hotkey prompt is drawn from (set by InitializeHotKey, read by
// hotkey detection); null while not published.
extern EFI_HII_HANDLE mHotkeyStringHandle;
extern EFI_HII_IMAGE_PROTOCOL* mHotkeyHiiImage;
extern IMAGE_PACKAGE_DISPLAY_PROTOCOL* mImagePackageDisplay;
extern EFI_HII_HANDLE mHotkeyImageHandle;

}  // namespace bootmanager
