// Scripted key strokes: what a person at the keyboard presses, and when.
//
// Each stroke is one EFI_KEY_DATA (scan code, character, shift state with
// its left/right modifier bits, toggle state) arriving at a virtual time, in
// ticks of the platform's clock. A keyboard takes the strokes whose time has
// come, in order; a stroke is taken once. Strokes may be added at any time,
// before or during the boot.
//
//   KeyScript keys;
//   keys.Press(2 * kTicksPerSecond, Scan(SCAN_F2));
//   keys.Type(3 * kTicksPerSecond, u"exit\r");
//   keys.Press(4 * kTicksPerSecond, Char(u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED));
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "emulator/core/virtual_clock.h"
#include "uefi/protocols/simple_text_input.h"

namespace emulator {

// A stroke of a character key or of a scan-code key, with optional states.
EFI_KEY_DATA Char(CHAR16 unicode, UINT32 shift_state = 0, UINT8 toggle_state = 0);
EFI_KEY_DATA Scan(UINT16 scan_code, UINT32 shift_state = 0, UINT8 toggle_state = 0);

// The gap Type leaves between two characters.
constexpr UINT64 kTypingInterval = 100 * kTicksPerMillisecond;

class KeyScript {
 public:
  KeyScript& Press(UINT64 time, const EFI_KEY_DATA& key);
  // One character stroke per character of `text`, `interval` apart.
  KeyScript& Type(UINT64 time, std::u16string_view text, UINT64 interval = kTypingInterval);

  // The first stroke not yet taken, if its time is at or before `now`.
  std::optional<EFI_KEY_DATA> TakeDue(UINT64 now);
  // The time of the first stroke not yet taken.
  std::optional<UINT64> NextTime() const;
  size_t Remaining() const { return keys_.size() - taken_; }
  size_t Taken() const { return taken_; }

  // Called after every Press, so that a keyboard can wait for the new stroke.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  struct Stroke {
    UINT64 time;
    EFI_KEY_DATA key;
  };
  std::vector<Stroke> keys_;  // in time order; equal times keep the order of Press
  size_t taken_ = 0;
  std::function<void()> listener_;
};

}  // namespace emulator
