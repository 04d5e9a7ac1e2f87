// Events, event groups, timers and task priority levels.
//
// Notify functions run at their own TPL, and only while the current TPL is
// below it; a notification that cannot run yet is queued and dispatched,
// highest TPL first, when the level is lowered (RestoreTPL). Timers are
// alarms on the virtual clock. WaitForEvent moves the clock to the next
// deadline until one of its events is signalled, so it always ends: when
// nothing is left that could signal, the scenario's time limit ends the boot.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "emulator/core/virtual_clock.h"
#include "uefi/boot_services.h"

namespace emulator {

class FaultLog;

inline constexpr EFI_GUID EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE = {
    0x13FA7698, 0xC831, 0x49C7, {0x87, 0xEA, 0x8F, 0x43, 0xFC, 0xC2, 0x51, 0x96}};

// Signalled by the platform's BDS before it runs anything from outside the
// firmware volumes.
inline constexpr EFI_GUID EFI_END_OF_DXE_EVENT_GROUP = {
    0x02CE967A, 0xDD7E, 0x4FFC, {0x9E, 0xE7, 0x81, 0x0C, 0xF0, 0x47, 0x08, 0x80}};

// The period a periodic timer of 0 gets: one tick of the platform's timer interrupt.
constexpr UINT64 kTimerTick = kTicksPerMillisecond;

class EventServices {
 public:
  EventServices(VirtualClock& clock, FaultLog& faults) : clock_(clock), faults_(faults) {}
  EventServices(const EventServices&) = delete;
  EventServices& operator=(const EventServices&) = delete;

  EFI_STATUS CreateEvent(UINT32 type, EFI_TPL notify_tpl, EFI_EVENT_NOTIFY notify, const VOID* context,
                         const EFI_GUID* group, EFI_EVENT* event);
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger_time);
  EFI_STATUS SignalEvent(EFI_EVENT event);
  EFI_STATUS CheckEvent(EFI_EVENT event);
  EFI_STATUS WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index);
  EFI_STATUS CloseEvent(EFI_EVENT event);
  EFI_TPL RaiseTPL(EFI_TPL new_tpl);
  void RestoreTPL(EFI_TPL old_tpl);

  EFI_TPL CurrentTpl() const { return current_tpl_; }
  bool IsValid(EFI_EVENT event) const { return live_.count(event) != 0; }
  // Signals every event of the group (ExitBootServices, configuration tables, ...).
  void SignalGroup(const EFI_GUID& group);
  // Whether the group was signalled in this boot (SignalGroup, or SignalEvent
  // of one of its events), as of the start of that signal.
  bool GroupSignalled(const EFI_GUID& group) const;
  size_t LiveEventCount() const { return live_.size(); }

  // Raises to at least `tpl` without the fault RaiseTPL records for a lower
  // level; the services use it to hold notifications until they are done.
  EFI_TPL RaiseAtLeast(EFI_TPL tpl);
  // Called with every event that CloseEvent removes.
  void SetCloseObserver(std::function<void(EFI_EVENT)> observer) { close_observer_ = std::move(observer); }
  // After a boot ended inside a notify function: back to TPL_APPLICATION.
  void AbandonDispatch() { current_tpl_ = TPL_APPLICATION; }

 private:
  struct EventRecord {
    UINT32 type;
    EFI_TPL tpl;
    EFI_EVENT_NOTIFY notify;
    VOID* context;
    bool in_group;
    EFI_GUID group;
    bool signaled = false;
    bool queued = false;
    VirtualClock::AlarmId timer = 0;
    UINT64 deadline = 0;
    UINT64 period = 0;
  };

  EventRecord* Find(EFI_EVENT event) const;
  void Signal(EventRecord* record);
  void Queue(EventRecord* record);
  void DispatchPending(EFI_TPL level);
  void ArmTimer(EventRecord* record, UINT64 deadline);
  void TimerFired(EventRecord* record);

  VirtualClock& clock_;
  FaultLog& faults_;
  EFI_TPL current_tpl_ = TPL_APPLICATION;
  // Records stay allocated after CloseEvent, so a stale EFI_EVENT never aliases a new one.
  std::vector<std::unique_ptr<EventRecord>> records_;
  std::unordered_map<EFI_EVENT, EventRecord*> live_;
  std::map<EFI_TPL, std::deque<EventRecord*>> pending_;
  std::function<void(EFI_EVENT)> close_observer_;
  std::vector<EFI_GUID> signalled_groups_;
};

}  // namespace emulator
