// A stored Key#### value with its display record: read, added to the
// hotkey list (which deep-copies the record's texts), written back as
// Key#### and read again from what was written.
//
// Input: | Key#### value... |
#include <vector>

#include "emulator/runtime/variable_store.h"
#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "hotkeys/hotkey_table.h"
#include "hotkeys/key_option_variable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bootmanager;
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const std::vector<uint8_t> value = input.TakeRest();
  constexpr UINT16 kNumber = 0x0101;

  HOTKEY_DISPLAY_RECORD record = {};
  bool hasRecord = false;
  if (ReadStoredKeyOption(ByteView(value.data(), value.size()), &record, &hasRecord) == EFI_SUCCESS &&
      HotkeyAdd(kNumber, value.size(), reinterpret_cast<const EFI_KEY_OPTION*>(value.data()),
                hasRecord ? &record : nullptr) == EFI_SUCCESS &&
      HotkeyWriteKeyOption(kNumber) == EFI_SUCCESS) {
    const emulator::Variable* written = platform.Variables().Find(u"Key0101", EFI_GLOBAL_VARIABLE_GUID);
    if (written == nullptr) __builtin_trap();
    const std::vector<uint8_t> stored(written->data.begin(), written->data.end());
    HOTKEY_DISPLAY_RECORD again = {};
    bool againHasRecord = false;
    // What the driver wrote it must be able to read back, record and all.
    if (ReadStoredKeyOption(ByteView(stored.data(), stored.size()), &again, &againHasRecord) != EFI_SUCCESS ||
        againHasRecord != hasRecord)
      __builtin_trap();
  }
  test_support::ReleaseDriverLists();
  platform.EndInput();
  return 0;
}
