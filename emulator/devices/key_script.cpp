/*
 * Keeps strokes in one vector sorted by time, with taken_ as the boundary between those handed out
 * and those still to come. Press inserts behind the boundary and then wakes the listener, Type
 * goes through Press, and TakeDue moves the boundary on by one.
 */
#include "emulator/devices/key_script.h"

#include <algorithm>

namespace emulator {

EFI_KEY_DATA Char(CHAR16 unicode, UINT32 shift_state, UINT8 toggle_state) {
  return {{SCAN_NULL, unicode}, {shift_state, toggle_state}};
}

EFI_KEY_DATA Scan(UINT16 scan_code, UINT32 shift_state, UINT8 toggle_state) {
  return {{scan_code, 0}, {shift_state, toggle_state}};
}

KeyScript& KeyScript::Press(UINT64 time, const EFI_KEY_DATA& key) {
  // After every stroke of the same or an earlier time, and never before one already taken.
  auto position = std::upper_bound(keys_.begin() + static_cast<std::ptrdiff_t>(taken_), keys_.end(), time,
                                   [](UINT64 t, const Stroke& stroke) { return t < stroke.time; });
  keys_.insert(position, {time, key});
  if (listener_) listener_();
  return *this;
}

// With an interval of 10, two characters typed at 100 arrive at 100 and 110, and the listener runs
// for each.
KeyScript& KeyScript::Type(UINT64 time, std::u16string_view text, UINT64 interval) {
  for (CHAR16 c : text) {
    Press(time, Char(c));
    time += interval;
  }
  return *this;
}

std::optional<EFI_KEY_DATA> KeyScript::TakeDue(UINT64 now) {
  if (taken_ == keys_.size() || keys_[taken_].time > now) return std::nullopt;
  return keys_[taken_++].key;
}

std::optional<UINT64> KeyScript::NextTime() const {
  if (taken_ == keys_.size()) return std::nullopt;
  return keys_[taken_].time;
}

}  // namespace emulator
