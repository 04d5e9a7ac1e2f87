// The Key#### variables: the stored form of the hotkeys.
#include "hotkeys/key_option_variable.h"

#include "lib/format_string.h"
#include "lib/pool_buffer.h"
#include "lib/wide_string.h"
#include "options/load_option_list.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {
namespace {

constexpr UINTN kRecordSize = sizeof(HOTKEY_DISPLAY_RECORD);

// The text whose offset a stored slot holds, or null for 0. False when the
// text does not lie behind the record inside the value, is not 2-aligned
// like every text this program writes, or has no terminator in the value.
bool StoredText(ByteView value, UINTN textsStart, UINT64 offset, CHAR16** text) {
  *text = nullptr;
  if (offset == 0) return true;
  if (offset < textsStart || offset >= value.Size() || (offset & 1) != 0) return false;
  for (UINTN at = offset; value.Fits(at, 2); at += 2) {
    UINT16 unit = 0;
    value.Read(at, &unit);
    if (unit == 0) {
      *text = reinterpret_cast<CHAR16*>(const_cast<UINT8*>(value.Data()) + offset);
      return true;
    }
  }
  return false;
}

UINTN TextSize(const CHAR16* text) { return text == nullptr ? 0 : WideStrSize(text); }

// Bytes of a node's key option proper: its keys, never more than the copy holds.
UINTN KeyOptionBytes(const HOTKEY_NODE* node) {
  const UINTN size = KeyOptionSize(KeyOptionInputKeyCount(node->KeyOption->KeyData));
  return size < node->Size ? size : node->Size;
}

// Copies the text (if any) to `out + *at` and gives its offset, 0 for none.
UINT64 PlaceText(UINT8* out, UINTN* at, const CHAR16* text) {
  if (text == nullptr) return 0;
  const UINTN offset = *at;
  const UINTN size = WideStrSize(text);
  MoveMemory(out + offset, text, size);
  *at += size;
  return offset;
}

}  // namespace

void KeyOptionVariableName(UINT16 number, CHAR16 (&name)[kKeyOptionNameChars]) {
  PrintToBuffer(name, sizeof(name), u"Key%04x", number);
}

EFI_STATUS ReadStoredKeyOption(ByteView value, HOTKEY_DISPLAY_RECORD* record, bool* hasRecord) {
  *hasRecord = false;
  UINT32 keyData = 0;
  if (!value.Read(0, &keyData)) return EFI_INVALID_PARAMETER;
  const UINTN keySize = KeyOptionSize(KeyOptionInputKeyCount(keyData));
  // The key count decides how many keys are read: they must all be there.
  if (value.Size() < keySize) return EFI_INVALID_PARAMETER;
  if (!value.Read(keySize, record)) return EFI_SUCCESS;

  UINT64 offsets[4];
  __builtin_memcpy(&offsets[0], &record->Prompt, 8);
  __builtin_memcpy(&offsets[1], &record->Message, 8);
  __builtin_memcpy(&offsets[2], &record->KeyName, 8);
  __builtin_memcpy(&offsets[3], &record->OptionalData, 8);
  CHAR16* texts[4] = {};
  for (UINTN i = 0; i < 4; ++i) {
    if (!StoredText(value, keySize + kRecordSize, offsets[i], &texts[i])) return EFI_SUCCESS;
  }
  record->Prompt = texts[0];
  record->Message = texts[1];
  record->KeyName = texts[2];
  record->OptionalData = texts[3];
  *hasRecord = true;
  return EFI_SUCCESS;
}

EFI_STATUS HotkeyWriteKeyOption(UINT16 number) {
  HOTKEY_NODE* node = nullptr;
  if (EFI_ERROR(HotkeyFind(number, &node))) return EFI_NOT_FOUND;
  // A node loaded from a stored value holds that whole value; only its key
  // option goes in front of the record written here.
  const UINTN keySize = KeyOptionBytes(node);
  const HOTKEY_DISPLAY_RECORD* record = node->DisplayRecord;
  UINTN size = keySize;
  if (record != nullptr) {
    size += kRecordSize + TextSize(record->Prompt) + TextSize(record->Message) + TextSize(record->KeyName) +
            TextSize(record->OptionalData);
  }
  PoolBuffer<UINT8> value(AllocateZeroBootPool(size));
  if (!value) return EFI_OUT_OF_RESOURCES;
  MoveMemory(value.Get(), node->KeyOption, keySize);
  if (record != nullptr) {
    HOTKEY_DISPLAY_RECORD stored = *record;
    UINTN at = keySize + kRecordSize;
    const UINT64 offsets[4] = {
        PlaceText(value.Get(), &at, record->Prompt),
        PlaceText(value.Get(), &at, record->Message),
        PlaceText(value.Get(), &at, record->KeyName),
        PlaceText(value.Get(), &at, record->OptionalData),
    };
    __builtin_memcpy(&stored.Prompt, &offsets[0], 8);
    __builtin_memcpy(&stored.Message, &offsets[1], 8);
    __builtin_memcpy(&stored.KeyName, &offsets[2], 8);
    __builtin_memcpy(&stored.OptionalData, &offsets[3], 8);
    ZeroMemory(stored.Reserved, sizeof(stored.Reserved));
    MoveMemory(value.Get() + keySize, &stored, kRecordSize);
  }
  CHAR16 name[kKeyOptionNameChars];
  KeyOptionVariableName(number, name);
  return WriteGlobalVariable(name, kNonVolatileVariable, size, value.Get());
}

EFI_STATUS HotkeyDeleteKeyOption(UINT16 number) {
  CHAR16 name[kKeyOptionNameChars];
  KeyOptionVariableName(number, name);
  return WriteGlobalVariable(name, kNonVolatileVariable, 0, nullptr);
}

EFI_STATUS HotkeyUpdateBootOptionCrc(UINT16 bootOptionNumber) {
  HOTKEY_NODE* node = HotkeyListHead();
  while (node != nullptr && node->KeyOption->BootOption != bootOptionNumber) node = node->Next;
  if (node == nullptr) return EFI_NOT_FOUND;
  UINT32 crc = 0;
  const EFI_STATUS status = GetBootOptionCrc(bootOptionNumber, &crc);
  if (EFI_ERROR(status)) return status;
  node->KeyOption->BootOptionCrc = crc;

  CHAR16 name[kKeyOptionNameChars];
  KeyOptionVariableName(node->Number, name);
  UINTN size = 0;
  PoolBuffer<UINT8> value;
  if (EFI_ERROR(ReadGlobalVariable(name, nullptr, &size, reinterpret_cast<VOID**>(value.Out())))) return EFI_SUCCESS;
  // A value too short to hold the CRC is not ours to repair.
  if (size < sizeof(EFI_KEY_OPTION)) return EFI_SUCCESS;
  __builtin_memcpy(value.Get() + 4, &crc, sizeof(crc));
  return WriteGlobalVariable(name, kNonVolatileVariable, size, value.Get());
}

}  // namespace bootmanager
