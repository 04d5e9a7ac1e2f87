/*
 * Exercises the priority level, ready-to-boot event and timed polling helpers against the
 * emulator's event system and clock. Notifications and polls leave counts that the tests read
 * afterwards. Live events are counted before and after a poll to show that its timer event is
 * closed on success and on failure.
 */
#include "lib/tpl_events.h"

#include <gtest/gtest.h>

#include "lib/service_tables.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

TEST(SetTpl, ReachesLowerAndHigherLevelsAndReturnsThePreviousOne) {
  test_support::TestPlatform platform;
  // Starts above TPL_APPLICATION so that the first SetTpl has to lower the level, which RaiseTPL
  // may not do.
  gBS->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(SetTpl(TPL_APPLICATION), TPL_CALLBACK) << "lowering, as before StartImage";
  EXPECT_EQ(platform.Emulator().Events().CurrentTpl(), TPL_APPLICATION);
  EXPECT_EQ(SetTpl(TPL_NOTIFY), TPL_APPLICATION);
  EXPECT_EQ(platform.Emulator().Events().CurrentTpl(), TPL_NOTIFY);
  SetTpl(TPL_APPLICATION);
}

// Notes the level each notification runs at.
struct Signals {
  int count = 0;
  EFI_TPL tpl = 0;
};

VOID EFIAPI NoteSignal(EFI_EVENT, VOID* context) {
  auto* signals = static_cast<Signals*>(context);
  ++signals->count;
  // RaiseTPL returns the level in force before the raise, which is the level this notification
  // runs at. TPL_HIGH_LEVEL is the highest, so the raise is valid from any level; the next line
  // puts the old one back.
  signals->tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(signals->tpl);
}

TEST(CreateReadyToBootEvent, NotifiesWhenTheReadyToBootGroupIsSignalled) {
  test_support::TestPlatform platform;
  Signals signals;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(CreateReadyToBootEvent(TPL_CALLBACK, NoteSignal, &signals, &event), EFI_SUCCESS);
  EXPECT_TRUE(platform.Emulator().Events().IsValid(event));
  // A signal notify function may not be null: the library's stand-in makes the
  // event acceptable, and it must be harmless when the group is signalled.
  EFI_EVENT silent = nullptr;
  ASSERT_EQ(CreateReadyToBootEvent(TPL_NOTIFY, nullptr, nullptr, &silent), EFI_SUCCESS);

  platform.Emulator().Events().SignalGroup(EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
  EXPECT_EQ(signals.count, 0) << "another group";
  platform.Emulator().Events().SignalGroup(EFI_EVENT_GROUP_READY_TO_BOOT);
  EXPECT_EQ(signals.count, 1);
  EXPECT_EQ(signals.tpl, TPL_CALLBACK);
  gBS->CloseEvent(event);
  gBS->CloseEvent(silent);
}

int gPolls = 0;
void CountPoll() { ++gPolls; }

TEST(PollUntilTimeout, PollsUntilTheTimerFiresAndClosesIt) {
  test_support::TestPlatform platform;
  gPolls = 0;
  const size_t events = platform.Emulator().Events().LiveEventCount();
  const UINT64 start = platform.Emulator().Clock().Now();
  // Timer units are 100 ns, so 20,000,000 of them make two seconds.
  constexpr UINT64 kTwoSeconds = 20000000;
  EXPECT_EQ(PollUntilTimeout(kTwoSeconds, CountPoll), EFI_SUCCESS);
  EXPECT_GT(gPolls, 0);
  // At least the timeout, not exactly it, since the clock may have moved past the due time when
  // the poll loop notices.
  EXPECT_GE(platform.Emulator().Clock().Now() - start, kTwoSeconds);
  EXPECT_EQ(platform.Emulator().Events().LiveEventCount(), events);
}

// Put in place of SetTimer to make arming the timer fail after its event has been created.
EFI_STATUS EFIAPI RefuseTimer(EFI_EVENT, EFI_TIMER_DELAY, UINT64) { return EFI_INVALID_PARAMETER; }

TEST(PollUntilTimeout, ATimerThatCannotBeSetIsClosedWithoutPolling) {
  test_support::TestPlatform platform;
  gPolls = 0;
  const size_t events = platform.Emulator().Events().LiveEventCount();
  const EFI_SET_TIMER setTimer = gBS->SetTimer;
  gBS->SetTimer = RefuseTimer;
  const EFI_STATUS status = PollUntilTimeout(1, CountPoll);
  // Restored before the checks, so that the rest of the test runs with the real service.
  gBS->SetTimer = setTimer;
  EXPECT_EQ(status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(gPolls, 0);
  EXPECT_EQ(platform.Emulator().Events().LiveEventCount(), events);
}

}  // namespace
}  // namespace bootmanager
