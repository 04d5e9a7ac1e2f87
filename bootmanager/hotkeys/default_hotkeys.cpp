// The default hotkeys: one per row of the default table that has keys, aimed
// at the option the row created.
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_table.h"
#include "hotkeys/key_modifiers.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"
#include "protocols/key_name.h"
#include "tables/default_load_option_table.h"
#include "tables/table_device_path.h"

namespace bootmanager {
namespace {

constinit KEY_NAME_PROTOCOL* mKeyNameProtocol = nullptr;

// The eight extra fields, laid out alike in a row and in a display record.
constexpr UINTN kExtraFieldsSize =
    offsetof(HOTKEY_DISPLAY_RECORD, Reserved) - offsetof(HOTKEY_DISPLAY_RECORD, Extra1);
static_assert(offsetof(DEFAULT_LOAD_OPTION_ROW, Extra8) + sizeof(UINT16) -
                  offsetof(DEFAULT_LOAD_OPTION_ROW, Extra1) ==
              kExtraFieldsSize);

// What HotkeyFromTableRow answers for the end row.
constexpr EFI_STATUS kEndRowStatus = 0xC000000000000130;

KEY_NAME_PROTOCOL* KeyNameProtocol() {
  if (mKeyNameProtocol == nullptr) {
    VOID* interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&KEY_NAME_PROTOCOL_GUID, nullptr, &interface)))
      mKeyNameProtocol = static_cast<KEY_NAME_PROTOCOL*>(interface);
  }
  return mKeyNameProtocol;
}

// A key option (pool) with the modifier bits of KeyData and `count` keys.
EFI_KEY_OPTION* NewKeyOption(UINT32 modifiers, const VOID* keys, UINT32 count, UINTN* size) {
  *size = KeyOptionSize(count);
  auto* option = static_cast<EFI_KEY_OPTION*>(AllocateZeroBootPool(*size));
  if (option == nullptr) return nullptr;
  option->KeyData = modifiers | count << EFI_BOOT_KEY_INPUT_KEY_COUNT_SHIFT;
  __builtin_memcpy(reinterpret_cast<UINT8*>(option) + sizeof(EFI_KEY_OPTION), keys,
                   sizeof(EFI_INPUT_KEY) * count);
  return option;
}

// The key option of the row's key name text: one key.
EFI_KEY_OPTION* KeyOptionOfKeyName(KEY_NAME_PROTOCOL* keyNames, const CHAR16* keyName, UINTN* size) {
  EFI_KEY_DATA keyData = {};
  keyNames->NameToKeyData(keyName, 0, &keyData);
  return NewKeyOption(ModifiersOfShiftState(keyData.KeyState.KeyShiftState), &keyData.Key, 1, size);
}

// The key option of the row's key and modifier columns; null with
// EFI_UNSUPPORTED in *status for a row with neither.
EFI_KEY_OPTION* KeyOptionOfColumns(const DEFAULT_LOAD_OPTION_ROW* row, UINTN* size, EFI_STATUS* status) {
  UINT32 count = 0;
  while (count < 3 && (row->Keys[count].ScanCode != 0 || row->Keys[count].UnicodeChar != 0)) ++count;
  const UINT32 modifiers = (row->Modifiers & 0x3F) << 8;
  if (count == 0 && modifiers == 0) {
    *status = EFI_UNSUPPORTED;
    return nullptr;
  }
  EFI_KEY_OPTION* option = NewKeyOption(modifiers, row->Keys, count, size);
  if (option == nullptr) *status = EFI_OUT_OF_RESOURCES;
  return option;
}

}  // namespace

EFI_STATUS HotkeyFromTableRow(const DEFAULT_LOAD_OPTION_ROW* row, EFI_KEY_OPTION** keyOption, UINTN* size) {
  if (row == nullptr || keyOption == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  *keyOption = nullptr;
  if ((row->Flags & kDefaultRowEndOfTable) != 0) return kEndRowStatus;

  UINTN optionSize = 0;
  PoolBuffer<EFI_KEY_OPTION> option;
  KEY_NAME_PROTOCOL* keyNames = row->KeyName != nullptr ? KeyNameProtocol() : nullptr;
  if (keyNames != nullptr) {
    option.Reset(KeyOptionOfKeyName(keyNames, row->KeyName, &optionSize));
    if (!option) return EFI_OUT_OF_RESOURCES;
  } else {
    EFI_STATUS status = EFI_SUCCESS;
    option.Reset(KeyOptionOfColumns(row, &optionSize, &status));
    if (!option) return status;
  }

  // The hotkey aims at the option the row created: same description and path.
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
  UINT16 target = 0;
  UINT32 crc = 0;
  if (EFI_ERROR(TableTextToDevicePath(row->DevicePathText, path.Out())) ||
      EFI_ERROR(FindOptionByDescriptionAndPath(row->Description, path.Get(), row->OptionKind, &target)) ||
      EFI_ERROR(GetBootOptionCrc(target, &crc)))
    return EFI_UNSUPPORTED;
  option.Get()->BootOption = target;
  option.Get()->BootOptionCrc = crc;
  *size = optionSize;
  *keyOption = option.Release();
  return EFI_SUCCESS;
}

void HotkeyAddDefaults() {
  if (!BootOrderWasMissing() && HotkeyListHead() != nullptr) return;
  UINT16 next = 0;
  const DefaultLoadOptionTableView& table = *mDefaultLoadOptionTable;
  for (UINTN position = 0;; ++position) {
    const DEFAULT_LOAD_OPTION_ROW* row = DefaultLoadOptionRowAt(table, position);
    if (row == nullptr || (row->Flags & kDefaultRowEndOfTable) != 0) break;
    UINTN size = 0;
    PoolBuffer<EFI_KEY_OPTION> option;
    if (EFI_ERROR(HotkeyFromTableRow(row, option.Out(), &size))) continue;

    HOTKEY_DISPLAY_RECORD record = {};
    const bool hasRecord = row->Prompt != nullptr || row->Message != nullptr || row->Extra1 != 0 ||
                           row->Extra2 != 0 || row->Extra4 != 0 || row->Extra5 != 0;
    if (hasRecord) {
      // The record's copies are made by HotkeyAdd; the row's texts are only read.
      record.Prompt = const_cast<CHAR16*>(row->Prompt);
      record.Message = const_cast<CHAR16*>(row->Message);
      record.Column = row->Column;
      record.Row = row->Row;
      record.KeyName = const_cast<CHAR16*>(row->KeyName);
      record.OptionalData = const_cast<CHAR16*>(row->OptionalData);
      MoveMemory(&record.Extra1, &row->Extra1, kExtraFieldsSize);
    }
    if (!EFI_ERROR(HotkeyAdd(next, size, option.Get(), hasRecord ? &record : nullptr)) &&
        !EFI_ERROR(HotkeyWriteKeyOption(next)))
      ++next;
  }
}

}  // namespace bootmanager
