// Hotkey detection: each key stroke advances the match state of every hotkey
// of the list. A hotkey's keys must arrive one after another, in any order,
// each with the hotkey's modifiers held; any other stroke starts it over.
#include "hotkeys/hotkey_detection.h"

#include "boot/boot_load_option.h"
#include "core/milestone_dispatcher.h"
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_table.h"
#include "hotkeys/key_modifiers.h"
#include "legacy/legacy_bios.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

constinit UINT8 mHotkeyTaken = 0;     // a hotkey was taken with the prompt shown
constinit UINT8 mHotkeyLaunched = 0;  // the taken hotkeys were launched

// InputKeyCount of EFI_BOOT_KEY_DATA: left out when the modifiers are
// compared, so that revision and reserved bits must be 0 to match.
constexpr UINT32 kKeyCountBits = 3u << EFI_BOOT_KEY_INPUT_KEY_COUNT_SHIFT;

// A hotkey aims only at an option that is active or an application.
bool IsLaunchableTarget(UINT16 number) {
  LoadOptionRecord* record = nullptr;
  if (EFI_ERROR(FindBootOption(number, &record)) || record == nullptr) return false;
  return (record->Attributes & (LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP)) != 0;
}

EFI_INPUT_KEY KeyOf(const HOTKEY_NODE& node, UINT32 index) {
  EFI_INPUT_KEY key;
  MoveMemory(&key, reinterpret_cast<const UINT8*>(node.KeyOption) + KeyOptionSize(index), sizeof(key));
  return key;
}

// Advances one node with one stroke; true when the stroke took the hotkey.
bool AdvanceNode(HOTKEY_NODE& node, const EFI_KEY_DATA& stroke) {
  const EFI_KEY_OPTION* option = node.KeyOption;
  const UINT32 count = KeyOptionInputKeyCount(option->KeyData);
  // A node whose copy is too short for its keys never matches.
  if (count == 0 || node.Size < KeyOptionSize(count)) {
    node.MatchState = 0;
    return false;
  }
  bool matched = false;
  for (UINT32 k = 0; k < count; ++k) {
    const EFI_INPUT_KEY key = KeyOf(node, k);
    if (key.ScanCode != stroke.Key.ScanCode || key.UnicodeChar != stroke.Key.UnicodeChar) continue;
    if (!IsLaunchableTarget(option->BootOption) || !HotkeyModifiersMatch(&stroke, option)) continue;
    node.MatchState |= (1u << k) | (1u << count);
    matched = true;
  }
  if (!matched) node.MatchState = 0;
  if (node.MatchState != (1u << (count + 1)) - 1) return false;
  node.MatchState = kHotkeyTaken;
  return true;
}

void AdvanceList(const EFI_KEY_DATA& stroke) {
  for (HOTKEY_NODE* node = HotkeyListHead(); node != nullptr; node = node->Next) {
    if ((node->MatchState & (kHotkeyExcluded | kHotkeyTaken)) != 0) continue;
    if (!AdvanceNode(*node, stroke)) continue;
    // With the prompt shown the first taken hotkey ends detection; otherwise
    // every hotkey goes on being examined.
    if (IsHotkeyDisplayEnabled() && mSystemConfiguration.DiagnosticSplash != 1 && mHotkeyTaken == 0) {
      if (mHotkeyImageRedraw != 0) HotkeyDrawImage();
      mHotkeyTaken = 1;
      return;
    }
  }
}

HOTKEY_NODE* FirstTakenHotkey() {
  for (HOTKEY_NODE* node = HotkeyListHead(); node != nullptr; node = node->Next) {
    if ((node->MatchState & kHotkeyTaken) != 0) return node;
  }
  return nullptr;
}

}  // namespace

BOOLEAN HotkeyModifiersMatch(const EFI_KEY_DATA* keyData, const EFI_KEY_OPTION* keyOption) {
  const UINT32 expected = ModifiersOfShiftState(keyData->KeyState.KeyShiftState);
  return (keyOption->KeyData & ~kKeyCountBits) == expected;
}

BOOLEAN AnyHotkeyTaken() { return FirstTakenHotkey() != nullptr; }

EFI_STATUS HotkeyPoll(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input) {
  if (mHotkeyTaken != 0 || input == nullptr) return EFI_SUCCESS;
  for (;;) {
    EFI_KEY_DATA stroke = {};
    if (EFI_ERROR(input->ReadKeyStrokeEx(input, &stroke))) return EFI_SUCCESS;
    AdvanceList(stroke);
  }
}

EFI_STATUS HotkeyLaunch() {
  if (mHotkeyLaunched != 0) return EFI_SUCCESS;
  EFI_STATUS status = EFI_SUCCESS;
  // Searched again from the head after every boot attempt: the booted
  // application may have changed the list through the boot manager protocol.
  for (HOTKEY_NODE* node = FirstTakenHotkey(); node != nullptr; node = FirstTakenHotkey()) {
    DispatchMeasuredMilestone(u"LegacyInit", MILESTONE_LEGACY_INIT, LegacyInit);
    node->MatchState = 0;
    const UINT16 target = node->KeyOption->BootOption;
    const UINT32 crc = node->KeyOption->BootOptionCrc;
    if (gST->ConOut != nullptr) {
      gST->ConOut->OutputString(gST->ConOut, u" ");
      gST->ConOut->ClearScreen(gST->ConOut);
    }
    status = BootLoadOption(target, crc);
    mHotkeyLaunched = 1;
  }
  return status;
}

EFI_STATUS HotkeyPollAndLaunch(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* input) {
  HotkeyPoll(input);
  return HotkeyLaunch();
}

}  // namespace bootmanager
