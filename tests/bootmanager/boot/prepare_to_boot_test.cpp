// The watchdog milestone that PrepareToBoot runs, as hooks may change or
// take it over, and the return announcements.
#include "boot/prepare_to_boot.h"

#include <gtest/gtest.h>

#include "emulator/hooks/milestone_hook.h"
#include "protocols/boot_return.h"
#include "tests/bootmanager/boot/boot_fixture.h"

namespace {

using namespace bootmanager;

// Mixes in the boot fixture, from which the tests take Log and the emulated platform they read
// results from.
class PrepareToBootTest : public ::testing::Test, public boot_test::BootFixture {};

TEST_F(PrepareToBootTest, ArmsTheWatchdogForFiveMinutesUnlessAHookChangesOrHandlesTheStep) {
  EXPECT_EQ(PrepareToBoot(3), EFI_SUCCESS);
  {
    emulator::MilestoneHook longer("longer");
    // The context begins with the timeout in seconds, low byte first. The default 300 is 0x012C,
    // so both bytes are written: changing the low byte alone would give 0x013C, or 316 s.
    longer.OnQuery(MILESTONE_WATCHDOG_TIMEOUT, [](std::span<UINT8> context) { context[0] = 60; context[1] = 0; });
    EXPECT_EQ(PrepareToBoot(3), EFI_SUCCESS);
  }
  {
    emulator::MilestoneHook takeover("takeover");
    takeover.AnswerQuery(MILESTONE_WATCHDOG_TIMEOUT, {.handled = true});
    EXPECT_EQ(PrepareToBoot(3), EFI_SUCCESS);
  }
  // Three calls leave two entries, because the query answered as handled arms nothing.
  EXPECT_EQ(Log("watchdog"), (std::vector<std::string>{"armed for 300 s, code 0", "armed for 60 s, code 0"}));
  // A null context and one shorter than the two-byte timeout are both refused.
  EXPECT_EQ(WatchdogTimeout(nullptr, 2), EFI_INVALID_PARAMETER);
  UINT8 tooSmall = 5;
  EXPECT_EQ(WatchdogTimeout(&tooSmall, 1), EFI_INVALID_PARAMETER);
  // The boot in progress is left marked, as after a boot that never came back.
  const emulator::Variable* state = platform.Variables().Find(u"BootState", BOOT_STATE_VARIABLE_GUID);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->data, (std::vector<UINT8>{1, 0, 0, 0}));
}

TEST_F(PrepareToBootTest, EveryReturnAddsAHandleAndAllShowTheLatestType) {
  AnnounceBootReturn(BOOT_RETURN_TYPE_UEFI);
  AnnounceBootReturn(BOOT_RETURN_TYPE_LEGACY);
  // Each announcement installs its own handle, yet reading either one must give the second call's
  // type.
  const auto handles = platform.Emulator().Handles().HandlesWith(BOOT_RETURN_PROTOCOL_GUID);
  ASSERT_EQ(handles.size(), 2u);
  for (EFI_HANDLE handle : handles)
    EXPECT_EQ(*static_cast<UINT8*>(platform.Emulator().Handles().Interface(handle, BOOT_RETURN_PROTOCOL_GUID)),
              BOOT_RETURN_TYPE_LEGACY);
}

}  // namespace
