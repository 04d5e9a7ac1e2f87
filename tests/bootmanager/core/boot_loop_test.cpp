// BdsEntry and the boot loop it ends in.
#include <gtest/gtest.h>

#include "bootmanager/core/bds_entry.h"
#include "bootmanager/core/bds_main_sequence.h"
#include "emulator/hooks/milestone_hook.h"
#include "emulator/hooks/performance_recorder.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using bds_test::kNonVolatile;
using emulator::MilestoneCallKind;
using emulator::MilestoneHook;

// The boot loop's milestones in the order the hook was asked about them.
std::vector<UINT32> LoopMilestones(const MilestoneHook& hook) {
  std::vector<UINT32> loop;
  // Queries alone are counted, since a notification about the same milestone would make it appear
  // again. Ids below MILESTONE_BOOT_NEXT belong to what runs before the loop and are dropped.
  for (UINT32 id : hook.MilestonesOf(MilestoneCallKind::Query))
    if (id >= MILESTONE_BOOT_NEXT) loop.push_back(id);
  return loop;
}

TEST(BdsEntry, WithNothingBootableNeverReturnsTheLoopKeepsPassingUntilTheLimit) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  // The hotkey window of the default "Timeout" takes its 3 seconds first.
  platform.Core().SetLimits({.max_time = 3 * emulator::kTicksPerSecond + 50 * emulator::kTicksPerMillisecond});

  const emulator::BootEnd end = platform.RunBdsEntry();

  // Hang, not Returned: BdsEntry was still running when the time limit ended the boot.
  EXPECT_EQ(end.reason, emulator::BootEndReason::Hang);
  const std::vector<UINT32> loop = LoopMilestones(hook);
  // Thirty entries are ten passes of three milestones, enough to show that the loop repeats within
  // the 50 milliseconds left after the hotkey window.
  ASSERT_GE(loop.size(), 30u);
  // Steps through complete passes and leaves out one that the limit cut short. With 31 entries the
  // last group checked starts at 27, because 30 + 3 is more than 31.
  for (size_t i = 0; i + 3 <= loop.size(); i += 3)
    ASSERT_EQ(std::vector<UINT32>(loop.begin() + i, loop.begin() + i + 3),
              (std::vector<UINT32>{MILESTONE_BOOT_NEXT, MILESTONE_BOOT_ORDER, MILESTONE_BOOT_MENU}))
        << "pass " << i / 3;
}

TEST(BdsEntry, ReturnsSuccessWhenAHookHandlesMilestoneZero) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  emulator::PerformanceRecorder recorder;
  MilestoneHook hook;
  hook.AnswerQuery(MILESTONE_BDS_ENTRY, {.handled = true});

  // A value BdsEntry is not expected to return, so that a status which was never assigned cannot
  // pass for success.
  EFI_STATUS status = EFI_NOT_STARTED;
  // Calls BdsEntry directly because the protocol's Entry returns nothing and its status would be
  // lost. Run also catches a boot that ends instead of returning.
  const emulator::BootEnd end = platform.Run([&] { status = bootmanager::BdsEntry(&bootmanager::mBds); });

  EXPECT_EQ(end.reason, emulator::BootEndReason::Returned);
  EXPECT_EQ(status, EFI_SUCCESS);
  // The list holds one milestone, so the main sequence did not start: it would have asked about
  // further ones.
  EXPECT_EQ(hook.MilestonesOf(MilestoneCallKind::Query), std::vector<UINT32>{MILESTONE_BDS_ENTRY});
  // The change from DXE to BDS is measured even when a hook takes over the whole phase.
  EXPECT_EQ(platform.LogOf({"measure"}),
            (std::vector<std::string>{"measure: end DXE", "measure: start BDS"}));
  // The protocol's Entry, which returns nothing, comes back to the DXE core as well.
  EXPECT_EQ(platform.RunBdsEntry().reason, emulator::BootEndReason::Returned);
}

TEST(BdsEntry, ReturnsTheReplaceStatusWhenAHookOverridesMilestoneZero) {
  // Out of resources from the hook's own BDS is its answer too: the main
  // sequence does not run after a hook replaced it.
  for (const EFI_STATUS replace : {EFI_ABORTED, EFI_OUT_OF_RESOURCES}) {
    BdsPlatform platform;
    ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
    MilestoneHook hook;
    // An override is answered in two steps: the query announces it, then the notification with the
    // replace phase does the work. The status given to that notification is what BdsEntry must
    // return.
    hook.AnswerQuery(MILESTONE_BDS_ENTRY, {.override = true});
    hook.AnswerNotify(MILESTONE_BDS_ENTRY, MILESTONE_PHASE_REPLACE, replace);
    // Should the main sequence run after all, this limit ends the boot, and the check for Returned
    // fails instead of the test running on without end.
    platform.Core().SetLimits({.max_time = 20 * emulator::kTicksPerMillisecond});

    EFI_STATUS status = EFI_NOT_STARTED;
    const emulator::BootEnd end = platform.Run([&] { status = bootmanager::BdsEntry(&bootmanager::mBds); });

    EXPECT_EQ(end.reason, emulator::BootEndReason::Returned) << end.details;
    EXPECT_EQ(status, replace);
    EXPECT_EQ(hook.MilestonesOf(MilestoneCallKind::Query), std::vector<UINT32>{MILESTONE_BDS_ENTRY});
  }
}

TEST(BootLoop, GivesHooksTheLoopContextAndFollowsTheirChanges) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  std::vector<std::vector<UINT8>> contexts;
  int passes = 0;
  // The span is the loop's own context and not a copy, so a byte written here changes what the
  // loop does next.
  hook.OnQuery(MILESTONE_BOOT_MENU, [&](std::span<UINT8> context) {
    // Copied before the change below, so contexts[1] still shows what the second pass handed over.
    contexts.emplace_back(context.begin(), context.end());
    // After the second pass the boot order is no longer tried.
    if (++passes == 2) context[offsetof(BOOT_LOOP_CONTEXT, RunBootOrder)] = 0;
    // The loop has no exit of its own here, so the hook ends the boot in the fourth pass.
    if (passes == 4) emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });

  platform.RunBdsEntry();

  // Two full passes of 20, 21, 22, then two without 21, because RunBootOrder was cleared at the
  // end of the second pass.
  EXPECT_EQ(LoopMilestones(hook), (std::vector<UINT32>{20, 21, 22, 20, 21, 22, 20, 22, 20, 22}));
  ASSERT_EQ(contexts.size(), 4u);
  // Starts from zeros so that comparing the whole context also proves that every byte not set
  // below is zero.
  std::vector<UINT8> first(24, 0);
  first[0] = 1;  // Attempt: 1 during the first pass's milestone 22
  first[2] = 1;  // RunBootOrder
  EXPECT_EQ(contexts[0], first);
  EXPECT_EQ(contexts[1][0], 2);
  EXPECT_EQ(contexts[2][0], 3);
  // The hook cleared this once, in the second pass. That it is still 0 in the third shows that the
  // loop does not set it again at the start of a pass.
  EXPECT_EQ(contexts[2][2], 0);
  for (const auto& call : hook.Calls())
    if (call.milestone == MILESTONE_BOOT_MENU) EXPECT_EQ(call.context_size, sizeof(BOOT_LOOP_CONTEXT));
}

TEST(BootLoop, OnAnS4ResumeTurnsLastBootCurrentIntoBootNextOnTheFirstPassOnly) {
  BdsPlatform platform(BOOT_ON_S4_RESUME);
  platform.SetGlobalVariable(u"LastBootCurrent", kNonVolatile, std::vector<UINT8>{0x03, 0x00});
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  std::vector<std::optional<std::vector<UINT8>>> boot_next_at_20;
  std::vector<bool> last_boot_current_at_20;
  // Milestone 20 is a good place to look: the S4 conversion has been done by then, and BootNext
  // has not been tried yet.
  hook.OnQuery(MILESTONE_BOOT_NEXT, [&](std::span<UINT8>) {
    boot_next_at_20.push_back(platform.GlobalVariable(u"BootNext"));
    if (boot_next_at_20.size() == 1)
      EXPECT_EQ(platform.Variables().Find(u"BootNext", EFI_GLOBAL_VARIABLE_GUID)->attributes, kNonVolatile);
    last_boot_current_at_20.push_back(platform.GlobalVariable(u"LastBootCurrent").has_value());
    // As if the option had been booted and had come back.
    platform.Variables().Set(u"BootNext", EFI_GLOBAL_VARIABLE_GUID, kNonVolatile, {});
  });
  int passes = 0;
  // Puts back the very variable that the conversion consumes. Without it, later passes would have
  // nothing to convert, and the test could not tell "first pass only" from "every pass".
  hook.OnQuery(MILESTONE_BOOT_MENU, [&](std::span<UINT8>) {
    // A later boot attempt leaves a LastBootCurrent behind again.
    platform.SetGlobalVariable(u"LastBootCurrent", kNonVolatile, std::vector<UINT8>{0x07, 0x00});
    if (++passes == 3) emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });

  platform.RunBdsEntry();

  ASSERT_EQ(boot_next_at_20.size(), 3u);
  // The option number is carried over byte for byte: {0x03, 0x00} moves from LastBootCurrent into
  // BootNext.
  EXPECT_EQ(boot_next_at_20[0], (std::vector<UINT8>{0x03, 0x00}));
  EXPECT_EQ(platform.Variables().Find(u"BootNext", EFI_GLOBAL_VARIABLE_GUID), nullptr);
  EXPECT_FALSE(boot_next_at_20[1].has_value());
  EXPECT_FALSE(boot_next_at_20[2].has_value());
  // In the first pass the conversion has already deleted LastBootCurrent. In the second and third,
  // the value written by the menu hook at the end of the pass before is still there.
  EXPECT_EQ(last_boot_current_at_20, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(platform.GlobalVariable(u"LastBootCurrent"), (std::vector<UINT8>{0x07, 0x00}));
}

TEST(BootLoop, OtherBootsLeaveLastBootCurrentAlone) {
  BdsPlatform platform;
  platform.SetGlobalVariable(u"LastBootCurrent", kNonVolatile, std::vector<UINT8>{0x03, 0x00});
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  // Ends the boot at the last milestone of the first pass. By then a conversion would have
  // happened, so finding both variables unchanged means that none took place.
  hook.OnQuery(MILESTONE_BOOT_MENU, [](std::span<UINT8>) {
    emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });

  platform.RunBdsEntry();

  EXPECT_FALSE(platform.GlobalVariable(u"BootNext").has_value());
  EXPECT_EQ(platform.GlobalVariable(u"LastBootCurrent"), (std::vector<UINT8>{0x03, 0x00}));
}

TEST(BootLoop, ALastBootCurrentTooShortForAnOptionNumberIsDroppedWithoutBootNext) {
  BdsPlatform platform(BOOT_ON_S4_RESUME);
  // One byte, while an option number takes two.
  platform.SetGlobalVariable(u"LastBootCurrent", kNonVolatile, std::vector<UINT8>{0x03});
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  // Stops right after the conversion step, before a BootNext could be used up and its absence
  // prove nothing.
  hook.OnQuery(MILESTONE_BOOT_NEXT, [](std::span<UINT8>) {
    emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });

  platform.RunBdsEntry();

  EXPECT_FALSE(platform.GlobalVariable(u"BootNext").has_value());
  // The malformed value is deleted as well, so it does not stay behind for a later resume.
  EXPECT_FALSE(platform.GlobalVariable(u"LastBootCurrent").has_value());
}

}  // namespace
