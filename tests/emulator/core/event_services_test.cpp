/*
 * Drives the emulated boot services' events, timers and task priority levels, and checks which
 * notify functions run, in what order, at which level and at what virtual time. Most tests create
 * events with Record as the notify function and a name as its context. Signals, timer deadlines
 * and level changes make the emulator call Record, which appends to a shared list that the
 * assertions read back. The fixture clears that list before each test.
 */
#include "emulator/core/event_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

struct Notified {
  std::string name;
  EFI_TPL tpl;  // the TPL the notify function ran at
  UINT64 time;
};
std::vector<Notified> notified;

// RaiseTPL returns the level it replaces, so raising to TPL_HIGH_LEVEL and restoring at once reads
// the current level. The clock is read first because service calls move it, and the recorded time
// should be that of entry.
VOID EFIAPI Record(EFI_EVENT, VOID* context) {
  UINT64 now = Platform::Current().Clock().Now();
  EFI_BOOT_SERVICES* bs = Platform::Current().BootServices();
  EFI_TPL tpl = bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->RestoreTPL(tpl);
  notified.push_back({static_cast<const char*>(context), tpl, now});
}

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { notified.clear(); }
  // The name doubles as the notify context and Record reads it later, so it must outlive the
  // event; string literals do.
  EFI_EVENT Create(UINT32 type, EFI_TPL tpl, const char* name, const EFI_GUID* group = nullptr) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs->CreateEventEx(type, tpl, Record, name, group, &event), EFI_SUCCESS);
    return event;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& n : notified) names.push_back(n.name);
    return names;
  }

  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
};

TEST_F(EventTest, PendingNotificationsRunInTplOrderWhenTheLevelDrops) {
  EFI_EVENT callback1 = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "callback1");
  EFI_EVENT notify = Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, "notify");
  EFI_EVENT callback2 = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "callback2");

  // At TPL_HIGH_LEVEL no notify function can run, so the signals below only queue up.
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->SignalEvent(callback1);
  bs->SignalEvent(notify);
  bs->SignalEvent(callback2);
  bs->SignalEvent(callback1);  // already pending: delivered once
  EXPECT_TRUE(notified.empty());

  bs->RestoreTPL(TPL_CALLBACK);  // only what is above TPL_CALLBACK may run yet
  EXPECT_EQ(Names(), std::vector<std::string>{"notify"});
  bs->RestoreTPL(old);
  // Within one level the order is that of the signals, and the second signal of callback1 adds no
  // entry.
  EXPECT_EQ(Names(), (std::vector<std::string>{"notify", "callback1", "callback2"}));
  EXPECT_EQ(notified[0].tpl, TPL_NOTIFY);
  EXPECT_EQ(notified[1].tpl, TPL_CALLBACK);
  EXPECT_EQ(bs->RaiseTPL(TPL_APPLICATION), TPL_APPLICATION);
  EXPECT_TRUE(platform.Faults().Entries().empty());
}

TEST_F(EventTest, TimersFireOnVirtualTimeWithoutRealWaiting) {
  EFI_EVENT three_seconds = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "relative");
  EFI_EVENT every_second = Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "periodic");
  ASSERT_EQ(bs->SetTimer(three_seconds, TimerRelative, 3 * kTicksPerSecond), EFI_SUCCESS);
  UINT64 armed = platform.Clock().Now();  // SetTimer took its call's microsecond before arming
  ASSERT_EQ(bs->SetTimer(every_second, TimerPeriodic, kTicksPerSecond), EFI_SUCCESS);

  auto real_start = std::chrono::steady_clock::now();
  // 2.9 virtual seconds cover the periodic deadlines at about 1 s and 2 s but not the relative one
  // at 3 s. The next 0.2 s pass both the relative deadline and the third periodic one.
  bs->Stall(2'900'000);
  EXPECT_EQ(Names(), (std::vector<std::string>{"periodic", "periodic"}));
  bs->Stall(200'000);
  // The relative timer was armed one service call before the periodic one.
  EXPECT_EQ(Names(), (std::vector<std::string>{"periodic", "periodic", "relative", "periodic"}));
  // Each notification ran at its deadline, not at the end of the stall.
  EXPECT_EQ(notified[1].time - notified[0].time, kTicksPerSecond);
  // The last periodic one waited for the relative one's notify function.
  EXPECT_GE(notified[3].time - notified[1].time, kTicksPerSecond);
  // Record makes service calls, and these move the clock, so the third periodic notification runs
  // slightly after its deadline. The bound allows for that but still catches a delay until the end
  // of the stall, about 0.1 s later.
  EXPECT_LT(notified[3].time - notified[1].time, kTicksPerSecond + kTicksPerMillisecond);
  EXPECT_EQ(notified[2].time - armed, 3 * kTicksPerSecond);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(1));

  ASSERT_EQ(bs->SetTimer(every_second, TimerCancel, 0), EFI_SUCCESS);
  bs->Stall(5'000'000);
  EXPECT_EQ(notified.size(), 4u);
  EXPECT_EQ(bs->SetTimer(Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "no timer"), TimerRelative, 1),
            EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, EveryServiceCallMovesTheClockSoABusyPollEnds) {
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  bs->SetTimer(timer, TimerRelative, 10 * kTicksPerMillisecond);
  UINTN polls = 0;
  while (bs->CheckEvent(timer) == EFI_NOT_READY) ++polls;
  EXPECT_GT(polls, 0u);
  // At one microsecond a call, the 10 ms timer must expire within 10,000 polls.
  EXPECT_LE(polls, 10'000u);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);  // CheckEvent took the signal
}

int wait_calls = 0;
VOID EFIAPI SignalOnThirdCheck(EFI_EVENT event, VOID*) {
  if (++wait_calls == 3) Platform::Current().BootServices()->SignalEvent(event);
}

// CheckEvent on an unsignalled wait event calls its notify function and then looks at the signal
// again, which is why the third call already returns EFI_SUCCESS.
TEST_F(EventTest, CheckEventRunsTheWaitNotifyAndRefusesSignalEvents) {
  EFI_EVENT wait = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalOnThirdCheck, nullptr, &wait), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(bs->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(bs->CheckEvent(wait), EFI_SUCCESS);
  EXPECT_EQ(wait_calls, 3);
  EXPECT_EQ(bs->CheckEvent(Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "signal")), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CloseEvent(wait), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(wait), EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, WaitForEventAdvancesToTheSignalAndOnlyAtApplicationLevel) {
  EFI_EVENT never = nullptr, timer = nullptr;
  bs->CreateEvent(0, 0, nullptr, nullptr, &never);
  bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer);
  bs->SetTimer(timer, TimerRelative, 2 * kTicksPerSecond);
  EFI_EVENT events[] = {never, timer};
  UINTN index = 99;
  UINT64 start = platform.Clock().Now();
  ASSERT_EQ(bs->WaitForEvent(2, events, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  // The start time is read with no service call after SetTimer, so the whole two seconds are still
  // to come; the wait may overshoot by less than a millisecond.
  EXPECT_GE(platform.Clock().Now() - start, 2 * kTicksPerSecond);
  EXPECT_LT(platform.Clock().Now() - start, 2 * kTicksPerSecond + kTicksPerMillisecond);

  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(bs->WaitForEvent(1, events, &index), EFI_UNSUPPORTED);
  bs->RestoreTPL(old);
}

TEST_F(EventTest, WaitingForWhatNothingCanSignalEndsTheBootAtTheTimeLimit) {
  // No timer is pending and nothing signals the event, so this limit is what ends the wait.
  // RunBoot then reports a hang at exactly 30 virtual seconds, and the test goes on although the
  // wait was never satisfied.
  platform.SetLimits({.max_time = 30 * kTicksPerSecond});
  EFI_EVENT never = nullptr;
  bs->CreateEvent(0, 0, nullptr, nullptr, &never);
  BootEnd end = RunBoot([&] {
    UINTN index;
    bs->WaitForEvent(1, &never, &index);
  });
  EXPECT_EQ(end.reason, BootEndReason::Hang);
  EXPECT_EQ(end.time, 30 * kTicksPerSecond);
}

TEST_F(EventTest, SignallingOneEventOfAGroupSignalsThemAll) {
  constexpr EFI_GUID kGroup = {0xC0C0C0C0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EFI_EVENT first = Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "first", &kGroup);
  Create(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, "second", &kGroup);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "outside");
  bs->SignalEvent(first);
  // The whole group is queued before a notify function runs: "second" goes first because
  // TPL_NOTIFY is above TPL_CALLBACK, although "first" was the event signalled.
  EXPECT_EQ(Names(), (std::vector<std::string>{"second", "first"}));

  // The exit-boot-services type is that group.
  notified.clear();
  EFI_EVENT by_type = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, Record, const_cast<char*>("by type"),
                            &by_type),
            EFI_SUCCESS);
  Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, "by group", &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
  platform.Events().SignalGroup(EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
  EXPECT_EQ(Names(), (std::vector<std::string>{"by type", "by group"}));
}

// Each row breaks one rule. A notify function needs a level above TPL_APPLICATION and no higher
// than TPL_HIGH_LEVEL, and the exit-boot-services type already stands for a group, so naming
// another one conflicts.
TEST_F(EventTest, CreateEventRejectsInvalidCombinations) {
  struct Case {
    const char* what;
    UINT32 type;
    EFI_TPL tpl;
    EFI_EVENT_NOTIFY notify;
    const EFI_GUID* group;
  };
  const Case cases[] = {
      {"notify type without a function", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr},
      {"notify at TPL_APPLICATION", EVT_NOTIFY_SIGNAL, TPL_APPLICATION, Record, nullptr},
      {"notify above TPL_HIGH_LEVEL", EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL + 1, Record, nullptr},
      {"wait and signal at once", EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, nullptr},
      {"unknown type bit", 0x1, TPL_CALLBACK, nullptr, nullptr},
      {"exit-boot-services type with a group", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, Record,
       &EFI_EVENT_GROUP_READY_TO_BOOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs->CreateEventEx(c.type, c.tpl, c.notify, nullptr, c.group, &event), EFI_INVALID_PARAMETER);
  }
  EXPECT_EQ(bs->CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// RaiseTPL has no status to return, so a call that lowers the level shows up in the fault list
// under "tpl". One entry means that the RestoreTPL after it adds no second fault.
TEST_F(EventTest, LoweringTheTplWithRaiseIsRecordedAsAFault) {
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  bs->RaiseTPL(TPL_CALLBACK);
  bs->RestoreTPL(old);
  ASSERT_EQ(platform.Faults().OfKind("tpl").size(), 1u);
}

}  // namespace
}  // namespace emulator
