/*
 * Runs alarms in order of deadline and then of id, so equal deadlines fire in the order they were
 * added. Two maps hold the same alarms, one sorted for Advance and one by id for Cancel, and must
 * change together.
 */
#include "emulator/core/virtual_clock.h"

#include <algorithm>

namespace emulator {

void VirtualClock::Advance(UINT64 ticks) {
  UINT64 target = now_ + ticks;
  if (advancing_) {
    now_ = std::max(now_, target);
    return;
  }
  advancing_ = true;
  while (!alarms_.empty()) {
    auto first = alarms_.begin();
    UINT64 deadline = first->first.first;
    if (deadline > target) break;
    now_ = std::max(now_, deadline);
    // Take the action out before running it: it may add or cancel alarms.
    std::function<void()> action = std::move(first->second);
    deadlines_.erase(first->first.second);
    alarms_.erase(first);
    action();
    // An action may itself have advanced the clock. In Advance(10) from 0, an alarm at 5 that
    // advances by 20 leaves the target at 25, so an alarm at 15 still runs in this loop.
    target = std::max(target, now_);
  }
  now_ = std::max(now_, target);
  advancing_ = false;
}

VirtualClock::AlarmId VirtualClock::At(UINT64 deadline, std::function<void()> action) {
  AlarmId id = next_id_++;
  alarms_.emplace(std::make_pair(deadline, id), std::move(action));
  deadlines_.emplace(id, deadline);
  return id;
}

void VirtualClock::Cancel(AlarmId id) {
  auto it = deadlines_.find(id);
  if (it == deadlines_.end()) return;
  alarms_.erase(std::make_pair(it->second, id));
  deadlines_.erase(it);
}

std::optional<UINT64> VirtualClock::NextDeadline() const {
  if (alarms_.empty()) return std::nullopt;
  return alarms_.begin()->first.first;
}

}  // namespace emulator
