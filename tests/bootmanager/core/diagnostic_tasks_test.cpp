// RunDiagnostics, DisplayDiagnosticSplashScreen and DisplayDiagnosticSumm on
// the platform's scripted diagnostic services.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bootmanager/core/bds_main_sequence.h"
#include "bootmanager/core/security_diagnostic_tasks.h"
#include "bootmanager/devices/platform_boot_configuration.h"
#include "emulator/core/virtual_clock.h"
#include "emulator/hooks/console_keyboard.h"
#include "emulator/hooks/diagnostic_services.h"
#include "emulator/hooks/milestone_hook.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using Progress = std::array<UINT64, 4>;
using Calls = std::vector<std::string>;

class DiagnosticTasks : public ::testing::Test {
 protected:
  void SetUp() override { platform.UseTablesWithoutDriver(); }
  // Turns the recorded progress queries back into four numbers. As the expectations below show,
  // the second and third are the steps done and the total: {2, 1, 3, 0} is step 1 of 3.
  std::vector<Progress> ProgressReports() {
    std::vector<Progress> reports;
    for (const emulator::MilestoneCall& call : hook.Calls()) {
      // Other calls about the same milestone are passed over, so that one report is not counted
      // twice.
      if (call.kind != emulator::MilestoneCallKind::Query || call.milestone != MILESTONE_PROGRESS_UPDATE) continue;
      Progress p{};
      // Copied because the recorded context is a plain byte buffer, which must not be read through
      // a UINT64 pointer.
      std::memcpy(p.data(), call.context.data(), sizeof(p));
      reports.push_back(p);
    }
    return reports;
  }
  BdsPlatform platform;
  emulator::MilestoneHook hook;
  emulator::DiagnosticServices diagnostics;
};

TEST_F(DiagnosticTasks, EveryStepIsReportedAsDiagnosticsProgressUntilTheRunnerHasNoMore) {
  diagnostics.SetSteps(3);
  ASSERT_EQ(diagnostics.InstallRunner(), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::RunDiagnostics(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(diagnostics.Calls(), (Calls{"Start(0)", "Step 1/3", "Step 2/3", "Step 3/3", "Step done", "Finish"}));
  // The phase opens with 0 of 1 and closes with 1 of 1. The reports in between use the runner's
  // own total of 3. The "Step done" call, which finds no more work, adds no report.
  EXPECT_EQ(ProgressReports(),
            (std::vector<Progress>{{2, 0, 1, 0}, {2, 1, 3, 0}, {2, 2, 3, 0}, {2, 3, 3, 0}, {2, 1, 1, 0}}));
}

TEST_F(DiagnosticTasks, NothingToRunMeansNoStepNoFinishAndTheProgressPhaseStillEnds) {
  // Start reports that there is nothing to run. The task takes this as a normal result and returns
  // success, and does not call Finish for a run that never began.
  diagnostics.SetStartStatus(EFI_NO_MEDIA);
  ASSERT_EQ(diagnostics.InstallRunner(), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::RunDiagnostics(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(diagnostics.Calls(), Calls{"Start(0)"});
  EXPECT_EQ(ProgressReports(), (std::vector<Progress>{{2, 0, 1, 0}, {2, 1, 1, 0}}));
}

TEST_F(DiagnosticTasks, TheKeyboardIsPolledAfterTheRunOnlyWhenHotkeysAreOn) {
  diagnostics.SetSteps(1);
  ASSERT_EQ(diagnostics.InstallRunner(), EFI_SUCCESS);
  emulator::KeyScript keys;
  // Pressed at time 0, so the key is already waiting when the first run ends.
  keys.Press(0, emulator::Char(u'x'));
  emulator::ConsoleKeyboard keyboard(keys);
  ASSERT_EQ(keyboard.Install(), EFI_SUCCESS);
  bootmanager::mConInEx = keyboard.InputEx();
  // An S4 resume without hotkeys: the key stays for whoever reads input next.
  bootmanager::mHotkeysEnabled = false;
  EXPECT_EQ(bootmanager::RunDiagnostics(nullptr, 0), EFI_SUCCESS);
  // The key may still be in the script or already in the keyboard's buffer. The sum counts it in
  // either place, so 1 means that nobody has read it.
  EXPECT_EQ(keys.Remaining() + keyboard.Buffered(), 1u);

  bootmanager::mHotkeysEnabled = true;
  // The same key is still waiting, and the hotkey flag is the one thing changed, so the flag
  // decides whether it is read.
  EXPECT_EQ(bootmanager::RunDiagnostics(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(keys.Remaining() + keyboard.Buffered(), 0u);
  // `keyboard` is local to the test, so the global pointer would dangle once the test returns.
  bootmanager::mConInEx = nullptr;
}

TEST_F(DiagnosticTasks, WithoutARunnerOnlyTheProgressPhaseIsReported) {
  EXPECT_EQ(bootmanager::RunDiagnostics(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(ProgressReports(), (std::vector<Progress>{{2, 0, 1, 0}, {2, 1, 1, 0}}));
}

TEST_F(DiagnosticTasks, TheDiagnosticSplashIsShownForThreeSecondsAndKeysMeanwhileAreDropped) {
  bootmanager::mSystemConfiguration.DiagnosticSplash = 1;
  emulator::KeyScript keys;
  // Arrives one second in, well inside the three seconds of the splash.
  keys.Press(emulator::kTicksPerSecond, emulator::Char(u'x'));
  emulator::ConsoleKeyboard keyboard(keys);
  ASSERT_EQ(keyboard.Install(), EFI_SUCCESS);
  bootmanager::mConInEx = keyboard.InputEx();
  // With hotkeys off, the hotkey polling cannot be what removes the key. The splash itself has to
  // drop it.
  bootmanager::mHotkeysEnabled = false;
  ASSERT_EQ(diagnostics.InstallSplash(), EFI_SUCCESS);

  EXPECT_EQ(bootmanager::DisplayDiagnosticSplashScreen(nullptr, 0), EFI_SUCCESS);

  EXPECT_EQ(diagnostics.Calls(), (Calls{"Show(0)", "Hide"}));
  // With the check below, this bounds the display time to at least 3 seconds and less than 1
  // millisecond more. The clock is virtual, so so narrow a bound does not depend on the speed of
  // the host.
  EXPECT_GE(diagnostics.HiddenAt() - diagnostics.ShownAt(), 3 * emulator::kTicksPerSecond);
  EXPECT_LT(diagnostics.HiddenAt() - diagnostics.ShownAt(), 3 * emulator::kTicksPerSecond + emulator::kTicksPerMillisecond);
  EXPECT_EQ(keys.Remaining() + keyboard.Buffered(), 0u);
  bootmanager::mConInEx = nullptr;
}

TEST_F(DiagnosticTasks, TheDiagnosticSplashNeedsItsModeAndNoFastBoot) {
  ASSERT_EQ(diagnostics.InstallSplash(), EFI_SUCCESS);
  // Breaks one condition at a time: first a setting other than 1 without fast boot, then the right
  // setting with fast boot. The splash service is installed, so its absence cannot explain the
  // empty call list.
  bootmanager::mSystemConfiguration.DiagnosticSplash = 2;
  EXPECT_EQ(bootmanager::DisplayDiagnosticSplashScreen(nullptr, 0), EFI_SUCCESS);
  bootmanager::mSystemConfiguration.DiagnosticSplash = 1;
  bootmanager::mSystemConfiguration.FastBoot = 1;
  EXPECT_EQ(bootmanager::DisplayDiagnosticSplashScreen(nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(diagnostics.Calls().empty());
}

TEST_F(DiagnosticTasks, WithoutASplashServiceTheTaskReturnsTheLocateStatus) {
  bootmanager::mSystemConfiguration.DiagnosticSplash = 1;
  // Unlike RunDiagnostics, which succeeds without its runner, this task passes the failed lookup
  // on to its caller.
  EXPECT_EQ(bootmanager::DisplayDiagnosticSplashScreen(nullptr, 0), EFI_NOT_FOUND);
}

TEST_F(DiagnosticTasks, TheSummaryIsDisplayedWhenTheSettingAsksAndNotOnAFastBoot) {
  ASSERT_EQ(diagnostics.InstallSummary(), EFI_SUCCESS);
  // The setting has not been turned on yet, so the task succeeds without calling the service.
  EXPECT_EQ(bootmanager::DisplayDiagnosticSumm(nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(diagnostics.Calls().empty());
  bootmanager::mSystemConfiguration.DiagnosticSummary = 1;
  bootmanager::mSystemConfiguration.FastBoot = 1;
  EXPECT_EQ(bootmanager::DisplayDiagnosticSumm(nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(diagnostics.Calls().empty());
  // Clears fast boot and nothing else, which shows that it alone held the summary back in the call
  // before.
  bootmanager::mSystemConfiguration.FastBoot = 0;
  EXPECT_EQ(bootmanager::DisplayDiagnosticSumm(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(diagnostics.Calls(), Calls{"Display"});
}

}  // namespace
