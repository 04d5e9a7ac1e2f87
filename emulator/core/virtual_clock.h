// The virtual clock of one emulated boot.
//
// Time is counted in 100 ns ticks (the unit of SetTimer) from the creation of
// the platform. Nothing here waits in real time: Stall, every service call and
// WaitForEvent move the clock forward, and whatever comes due on the way
// (timer events, the watchdog, scripted key strokes, the scenario's time
// limit) runs as an alarm, in deadline order, with Now() at its deadline.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "uefi/base_types.h"

namespace emulator {

constexpr UINT64 kTicksPerMicrosecond = 10;
constexpr UINT64 kTicksPerMillisecond = 10'000;
constexpr UINT64 kTicksPerSecond = 10'000'000;

class VirtualClock {
 public:
  using AlarmId = UINT64;

  UINT64 Now() const { return now_; }
  UINT64 NowMicroseconds() const { return now_ / kTicksPerMicrosecond; }

  // Moves the clock forward by `ticks`, running every alarm whose deadline is
  // passed on the way. An alarm that advances the clock itself (a notify
  // function that stalls) only moves the time; the outer advance runs what
  // comes due next.
  void Advance(UINT64 ticks);

  // Runs `action` once the clock reaches `deadline` (absolute ticks). A
  // deadline in the past runs on the next advance.
  AlarmId At(UINT64 deadline, std::function<void()> action);
  AlarmId After(UINT64 delay, std::function<void()> action) { return At(now_ + delay, std::move(action)); }
  void Cancel(AlarmId id);
  bool IsPending(AlarmId id) const { return deadlines_.count(id) != 0; }
  std::optional<UINT64> NextDeadline() const;

  // Drops the state of an advance that a boot end left unfinished.
  void AbandonAdvance() { advancing_ = false; }

 private:
  UINT64 now_ = 0;
  AlarmId next_id_ = 1;
  bool advancing_ = false;
  std::map<std::pair<UINT64, AlarmId>, std::function<void()>> alarms_;
  std::map<AlarmId, UINT64> deadlines_;
};

}  // namespace emulator
