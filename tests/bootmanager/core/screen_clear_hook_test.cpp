// The ClearScreen hook of the early main sequence and the progress display
// it ends.
#include <gtest/gtest.h>

#include "bootmanager/core/bds_main_sequence.h"
#include "emulator/hooks/milestone_hook.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using emulator::MilestoneHook;

// Records, at chosen milestones of a full boot manager run, whether the console's ClearScreen is
// the boot manager's hook and whether the progress display is active. Observe registers query
// callbacks on a MilestoneHook, runs the entry point until milestone 14 ends the boot, and returns
// the records by milestone id. Tests must therefore install their own callbacks, such as one that
// clears the screen, before they call it.
struct AtMilestone {
  bool hooked;           // ClearScreen of the console output is the hook
  bool progress_active;  // mProgressActive
};

// What the console output and the progress flag look like when each of
// `milestones` is queried; the boot ends at milestone 14.
std::map<UINT32, AtMilestone> Observe(BdsPlatform& platform, MilestoneHook& hook,
                                      std::initializer_list<UINT32> milestones) {
  std::map<UINT32, AtMilestone> seen;
  for (UINT32 id : milestones)
    hook.OnQuery(id, [&seen, &platform, id](std::span<UINT8>) {
      // Compares the function pointer in the live console table, so it notices both when the hook
      // is put in and when it is taken out.
      seen[id] = {platform.SystemTable()->ConOut->ClearScreen == bootmanager::ConOutClearScreenHook,
                  bootmanager::mProgressActive};
    });
  // Gives the run a fixed end once the early steps are over, with a reason that a test can
  // recognise.
  hook.OnQuery(MILESTONE_DISPLAY_DIAGNOSTIC_SUMM, [](std::span<UINT8>) {
    emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });
  platform.RunBdsEntry();
  return seen;
}

TEST(ScreenClearHook, IsInPlaceFromTheConsolesToTheEndOfTheEarlySteps) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;

  auto seen = Observe(platform, hook,
                      {MILESTONE_CONNECT_CONSOLES, MILESTONE_DISPLAY_HOT_KEY, MILESTONE_CONNECT_DEVICES,
                       MILESTONE_HOTKEY_DETECT, MILESTONE_DISPLAY_DIAGNOSTIC_SPLASH_SCREEN});

  EXPECT_TRUE(seen[MILESTONE_CONNECT_CONSOLES].hooked);
  // The hook goes in before the progress display starts: at this point clears are already
  // intercepted, but there is no progress to end yet.
  EXPECT_FALSE(seen[MILESTONE_CONNECT_CONSOLES].progress_active);
  EXPECT_TRUE(seen[MILESTONE_DISPLAY_HOT_KEY].hooked);
  EXPECT_TRUE(seen[MILESTONE_DISPLAY_HOT_KEY].progress_active);
  EXPECT_TRUE(seen[MILESTONE_CONNECT_DEVICES].progress_active);
  EXPECT_TRUE(seen[MILESTONE_HOTKEY_DETECT].progress_active);
  EXPECT_FALSE(seen[MILESTONE_DISPLAY_DIAGNOSTIC_SPLASH_SCREEN].hooked);
  EXPECT_FALSE(seen[MILESTONE_DISPLAY_DIAGNOSTIC_SPLASH_SCREEN].progress_active);
  // Ending the progress display and removing the hook must not clear the screen themselves.
  EXPECT_EQ(platform.ClearScreenCalls(), 0u);
}

TEST(ScreenClearHook, TheFirstClearByADriverEndsTheProgressDisplayAndUnhooks) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  // A driver started by milestone 12 clears the screen twice.
  hook.OnNotify(MILESTONE_CONNECT_DRIVERS, MILESTONE_PHASE_BEFORE, [&](std::span<UINT8>) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = platform.SystemTable()->ConOut;
    // This call lands in the hook, which ends the progress display and restores the console's own
    // function. The next call reads the pointer from the table again and goes straight to the
    // console.
    EXPECT_EQ(out->ClearScreen(out), EFI_SUCCESS);
    EXPECT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  });

  auto seen = Observe(platform, hook, {MILESTONE_CONNECT_DEVICES, MILESTONE_HOTKEY_DETECT});

  EXPECT_FALSE(seen[MILESTONE_CONNECT_DEVICES].hooked);
  EXPECT_FALSE(seen[MILESTONE_CONNECT_DEVICES].progress_active);
  EXPECT_FALSE(seen[MILESTONE_HOTKEY_DETECT].progress_active);
  // Both clears reach the console, so the hook passes the first one on instead of swallowing it.
  EXPECT_EQ(platform.ClearScreenCalls(), 2u);
}

TEST(ScreenClearHook, WithoutConsoleOutputTheSequenceGoesOn) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  platform.SystemTable()->ConOut = nullptr;
  MilestoneHook hook;
  // Registers the end of the boot directly, because the callbacks in Observe read through ConOut,
  // which is null here.
  hook.OnQuery(MILESTONE_DISPLAY_DIAGNOSTIC_SUMM, [](std::span<UINT8>) {
    emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });

  // This reason is set only by the callback at milestone 14, so it proves that the sequence got
  // that far without a console.
  EXPECT_EQ(platform.RunBdsEntry().reason, emulator::BootEndReason::Limit);
}

}  // namespace
