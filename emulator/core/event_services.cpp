/*
 * Runs events, timers and task priority levels over a clock that it moves forward itself. A signal
 * marks the event and, for notify-signal types, queues it in pending_ under its TPL;
 * DispatchPending then calls the notify functions from the highest level down. Timers, single
 * events and groups all take this path. Waiting does not block: CheckEvent and WaitForEvent
 * advance the clock so that timers can fire. Only handles in live_ are accepted, while CloseEvent
 * leaves the record in records_, so a pointer held across a notification stays good.
 */
#include "emulator/core/event_services.h"

#include <algorithm>
#include <string>

#include "emulator/core/boot_end.h"
#include "emulator/core/fault_log.h"

namespace emulator {
namespace {

constexpr UINT32 kNotifyBits = EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;

// Whole values are compared, not single bits, so a mix such as EVT_NOTIFY_WAIT with
// EVT_NOTIFY_SIGNAL, or EVT_RUNTIME alone, is refused.
bool IsValidType(UINT32 type) {
  switch (type) {
    case 0:
    case EVT_TIMER:
    case EVT_NOTIFY_WAIT:
    case EVT_NOTIFY_SIGNAL:
    case EVT_TIMER | EVT_NOTIFY_WAIT:
    case EVT_TIMER | EVT_NOTIFY_SIGNAL:
    case EVT_SIGNAL_EXIT_BOOT_SERVICES:
    case EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE:
    case EVT_RUNTIME | EVT_NOTIFY_SIGNAL:
    case EVT_RUNTIME | EVT_TIMER | EVT_NOTIFY_SIGNAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

EventServices::EventRecord* EventServices::Find(EFI_EVENT event) const {
  auto it = live_.find(event);
  return it == live_.end() ? nullptr : it->second;
}

EFI_STATUS EventServices::CreateEvent(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify,
                                      const VOID* context, const EFI_GUID* group, EFI_EVENT* event) {
  if (event == nullptr || !IsValidType(type)) return EFI_INVALID_PARAMETER;
  // The two special types name their group themselves.
  bool special = type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE;
  if (special && group != nullptr) return EFI_INVALID_PARAMETER;
  // The special types contain the EVT_NOTIFY_SIGNAL bit (exit boot services is 0x201, with 0x200
  // being that bit), so they need a function and a valid TPL too.
  if ((type & kNotifyBits) != 0) {
    if (notify == nullptr || notify_tpl <= TPL_APPLICATION || notify_tpl > TPL_HIGH_LEVEL)
      return EFI_INVALID_PARAMETER;
  }
  auto record = std::make_unique<EventRecord>();
  record->type = type;
  record->tpl = notify_tpl;
  record->notify = (type & kNotifyBits) != 0 ? notify : nullptr;
  record->context = const_cast<VOID*>(context);
  record->in_group = group != nullptr || special;
  if (group != nullptr) record->group = *group;
  if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) record->group = EFI_EVENT_GROUP_EXIT_BOOT_SERVICES;
  if (type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) record->group = EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE;
  EventRecord* raw = record.get();
  records_.push_back(std::move(record));
  // The handle is the record's own address. As a closed record is kept, a new event cannot receive
  // the address of an old one.
  live_.emplace(raw, raw);
  *event = raw;
  return EFI_SUCCESS;
}

void EventServices::ArmTimer(EventRecord* record, UINT64 deadline) {
  record->deadline = deadline;
  record->timer = clock_.At(deadline, [this, record] { TimerFired(record); });
}

// The clock entry is spent, so its id is cleared before anything could cancel it. The next
// deadline counts from the old one: with a period of 100, a timer due at 1000 that runs at 1030 is
// armed for 1100, not 1130.
void EventServices::TimerFired(EventRecord* record) {
  record->timer = 0;
  // A periodic timer keeps its schedule even when a notification ran late.
  if (record->period != 0) ArmTimer(record, record->deadline + record->period);
  // Signalled after re-arming, so a notify function that cancels the timer or closes the event
  // also stops the next round.
  Signal(record);
  DispatchPending(current_tpl_);
}

EFI_STATUS EventServices::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time) {
  EventRecord* record = Find(event);
  if (record == nullptr || (record->type & EVT_TIMER) == 0 || type > TimerRelative)
    return EFI_INVALID_PARAMETER;
  if (record->timer != 0) {
    clock_.Cancel(record->timer);
    record->timer = 0;
  }
  record->period = 0;
  if (type == TimerCancel) return EFI_SUCCESS;
  if (type == TimerPeriodic) {
    // A period of zero becomes one tick; it would otherwise read as a one-shot timer in
    // TimerFired.
    record->period = trigger_time == 0 ? kTimerTick : trigger_time;
    ArmTimer(record, clock_.Now() + record->period);
  } else {
    ArmTimer(record, clock_.Now() + trigger_time);
  }
  return EFI_SUCCESS;
}

// The queued flag keeps an event in pending_ at most once. Events of the same TPL run in the order
// they were queued.
void EventServices::Queue(EventRecord* record) {
  if (record->queued || record->notify == nullptr) return;
  record->queued = true;
  pending_[record->tpl].push_back(record);
}

// Only marks and queues; the caller dispatches. That lets SignalGroup queue every member before
// any notification runs.
void EventServices::Signal(EventRecord* record) {
  if (record->signaled) return;
  record->signaled = true;
  if ((record->type & EVT_NOTIFY_SIGNAL) != 0) Queue(record);
}

// Runs what is strictly above the given level and searches afresh after each call, since a notify
// function may queue something higher. With level 8 and events pending at 16 and 8, the one at 16
// runs and the other waits for a lower level.
void EventServices::DispatchPending(EFI_TPL level) {
  for (;;) {
    auto highest = pending_.rbegin();
    while (highest != pending_.rend() && highest->second.empty()) ++highest;
    if (highest == pending_.rend() || highest->first <= level) return;
    EventRecord* record = highest->second.front();
    highest->second.pop_front();
    record->queued = false;
    // A signal-type event is reset as its notification is delivered.
    if ((record->type & EVT_NOTIFY_SIGNAL) != 0) record->signaled = false;
    // The function runs at its event's TPL, so signals it raises can interrupt it only with higher
    // notifications.
    EFI_TPL saved = current_tpl_;
    current_tpl_ = record->tpl;
    record->notify(record, record->context);
    current_tpl_ = saved;
  }
}

// The group is remembered even when no event belongs to it. Closed events are still in records_
// and are skipped through live_; RestoreTPL then delivers the queued notifications.
void EventServices::SignalGroup(const EFI_GUID& group) {
  if (!GroupSignalled(group)) signalled_groups_.push_back(group);
  EFI_TPL old = RaiseAtLeast(TPL_HIGH_LEVEL);
  for (size_t i = 0; i < records_.size(); ++i) {
    EventRecord* record = records_[i].get();
    if (live_.count(record) && record->in_group && record->group == group) Signal(record);
  }
  RestoreTPL(old);
}

bool EventServices::GroupSignalled(const EFI_GUID& group) const {
  for (const EFI_GUID& signalled : signalled_groups_)
    if (signalled == group) return true;
  return false;
}

EFI_STATUS EventServices::SignalEvent(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  if (record->in_group) {
    SignalGroup(record->group);
  } else {
    Signal(record);
    DispatchPending(current_tpl_);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EventServices::CheckEvent(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr || (record->type & EVT_NOTIFY_SIGNAL) != 0) return EFI_INVALID_PARAMETER;
  // A wait-type event gets its notify function called here, which may signal it. At a current TPL
  // equal to or above the event's, the function stays queued and the check goes on without it.
  if (!record->signaled && (record->type & EVT_NOTIFY_WAIT) != 0) {
    Queue(record);
    DispatchPending(current_tpl_);
  }
  if (!IsValid(event)) return EFI_INVALID_PARAMETER;  // its notify function closed it
  // A timer checked before its time is being polled in a loop (a hotkey
  // window, a splash wait): each check moves the clock on by one timer tick,
  // at most to the deadline, so that a poll of seconds takes a few thousand
  // calls. Whatever else is due meanwhile (key strokes) arrives on the way.
  if (!record->signaled && (record->type & EVT_TIMER) != 0 && record->timer != 0 &&
      record->deadline > clock_.Now())
    clock_.Advance(std::min(kTimerTick, record->deadline - clock_.Now()));
  if (!record->signaled) return EFI_NOT_READY;
  // A successful check uses up the signal, so the next one needs a new signal.
  record->signaled = false;
  return EFI_SUCCESS;
}

EFI_STATUS EventServices::WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index) {
  if (count == 0 || events == nullptr || index == nullptr) return EFI_INVALID_PARAMETER;
  if (current_tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (;;) {
    for (UINTN i = 0; i < count; ++i) {
      EFI_STATUS status = CheckEvent(events[i]);
      // An invalid event ends the wait as well, with index naming it.
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    // Nothing is ready, so time jumps to the next deadline instead of spinning. At 500 with a
    // deadline of 800 it moves by 300; with one already due it moves by 1, so the loop always
    // makes progress. Without any deadline the wait could not end.
    auto next = clock_.NextDeadline();
    if (!next)
      EndBoot({.reason = BootEndReason::Hang, .details = "WaitForEvent on events that nothing can signal"});
    clock_.Advance(*next > clock_.Now() ? *next - clock_.Now() : 1);
  }
}

// A notification still queued is dropped with the event. The observer runs after the handle has
// left live_, so it sees the event as closed.
EFI_STATUS EventServices::CloseEvent(EFI_EVENT event) {
  EventRecord* record = Find(event);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  if (record->timer != 0) clock_.Cancel(record->timer);
  record->timer = 0;
  if (record->queued) {
    auto& queue = pending_[record->tpl];
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (*it == record) {
        queue.erase(it);
        break;
      }
    }
    record->queued = false;
  }
  live_.erase(event);
  if (close_observer_) close_observer_(event);
  return EFI_SUCCESS;
}

EFI_TPL EventServices::RaiseAtLeast(EFI_TPL tpl) {
  EFI_TPL old = current_tpl_;
  if (tpl > current_tpl_) current_tpl_ = tpl;
  return old;
}

// A wrong level is recorded as a fault, but the change is still made.
EFI_TPL EventServices::RaiseTPL(EFI_TPL new_tpl) {
  EFI_TPL old = current_tpl_;
  if (new_tpl < old || new_tpl > TPL_HIGH_LEVEL)
    faults_.Record("tpl", "RaiseTPL(" + std::to_string(new_tpl) + ") at TPL " + std::to_string(old));
  current_tpl_ = new_tpl;
  return old;
}

// Pending notifications run before the level drops: going from 16 to 4 delivers those at 16, then
// 8, and only then sets 4.
void EventServices::RestoreTPL(EFI_TPL old_tpl) {
  if (old_tpl > current_tpl_)
    faults_.Record("tpl",
                   "RestoreTPL(" + std::to_string(old_tpl) + ") at TPL " + std::to_string(current_tpl_));
  DispatchPending(old_tpl);
  current_tpl_ = old_tpl;
}

}  // namespace emulator
