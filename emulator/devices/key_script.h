// Key strokes a scenario types at chosen virtual times, for the emulated
// keyboards (USB, PS/2): a queue that the scenario fills and the keyboard
// takes from as the clock reaches each key's time.
//
//   auto keys = std::make_shared<KeyScript>();
//   keys->Type(2 * kTicksPerSecond, {SCAN_F2, 0});              // F2 two seconds into the boot
//   keys->Type(3 * kTicksPerSecond, {SCAN_NULL, u'c'}, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
//   keys->TypeText(5 * kTicksPerSecond, u"boot\r");
//
// Times are in 100 ns ticks of the platform's virtual clock. Keys typed for
// the same time come out in the order they were added.
#pragma once

#include <map>
#include <optional>
#include <string_view>

#include "emulator/core/virtual_clock.h"
#include "uefi/protocols/simple_text_input.h"

namespace emulator {

class KeyScript {
 public:
  void Type(UINT64 time, EFI_INPUT_KEY key, UINT32 shift_state = 0, UINT8 toggle_state = 0);
  void TypeKeyData(UINT64 time, const EFI_KEY_DATA& key);
  // Each character of `text` in turn, `spacing` ticks apart.
  void TypeText(UINT64 time, std::u16string_view text, UINT64 spacing = 50 * kTicksPerMillisecond);

  // The first key whose time is not after `now`, taken off the script.
  std::optional<EFI_KEY_DATA> TakeDue(UINT64 now);
  std::optional<UINT64> NextTime() const;
  bool Empty() const { return keys_.empty(); }
  size_t Size() const { return keys_.size(); }

 private:
  std::multimap<UINT64, EFI_KEY_DATA> keys_;
};

}  // namespace emulator
