#include "emulator/devices/key_script.h"

namespace emulator {

void KeyScript::Type(UINT64 time, EFI_INPUT_KEY key, UINT32 shift_state, UINT8 toggle_state) {
  TypeKeyData(time, EFI_KEY_DATA{key, {shift_state, toggle_state}});
}

void KeyScript::TypeKeyData(UINT64 time, const EFI_KEY_DATA& key) { keys_.emplace(time, key); }

void KeyScript::TypeText(UINT64 time, std::u16string_view text, UINT64 spacing) {
  for (char16_t c : text) {
    Type(time, EFI_INPUT_KEY{SCAN_NULL, c});
    time += spacing;
  }
}

std::optional<EFI_KEY_DATA> KeyScript::TakeDue(UINT64 now) {
  auto first = keys_.begin();
  if (first == keys_.end() || first->first > now) return std::nullopt;
  EFI_KEY_DATA key = first->second;
  keys_.erase(first);
  return key;
}

std::optional<UINT64> KeyScript::NextTime() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.begin()->first;
}

}  // namespace emulator
