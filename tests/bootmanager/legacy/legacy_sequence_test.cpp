// The legacy steps of the BDS main sequence on a platform with a CSM: the
// legacy initialisation (milestone 6) and the option-ROM shadowing after the
// SATA connections, as the "System" settings ask.
#include <gtest/gtest.h>

#include "emulator/hooks/milestone_hook.h"
#include "emulator/legacy/csm_model.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

struct SequenceCase {
  const char* what;
  UINT8 legacy_boot;
  UINT8 fast_boot;
  UINT8 shadow_option_roms;
  size_t entry_calls;
  size_t shadow_calls;
};

class LegacySequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(LegacySequence, InitialisesOnceAndShadowsOnlyWhenAsked) {
  const SequenceCase& c = GetParam();
  bds_test::BdsPlatform platform;
  emulator::CsmModel csm;
  csm.Install();
  SYSTEM_CONFIGURATION config{};
  config.UefiBootEnabled = 1;
  config.LegacyBootEnabled = c.legacy_boot;
  config.FastBoot = c.fast_boot;
  config.ShadowOptionRoms = c.shadow_option_roms;
  platform.SetSystemConfiguration(config);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  emulator::MilestoneHook hook;
  // Step 48 comes after the shadowing.
  hook.OnQuery(MILESTONE_DISPLAY_DIAGNOSTIC_SPLASH_SCREEN, [](std::span<UINT8>) {
    emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });
  platform.RunBdsEntry();

  EXPECT_EQ(csm.FarCalls().size(), c.entry_calls);
  EXPECT_EQ(csm.ShadowAllCalls(), c.shadow_calls);
  EXPECT_TRUE(csm.Low().RegionLocked());
  EXPECT_TRUE(csm.Low().LockedWrites().empty());
}

INSTANTIATE_TEST_SUITE_P(Settings, LegacySequence,
                         testing::Values(SequenceCase{"shadowing", 1, 0, 1, 1, 1},
                                         SequenceCase{"fast_boot", 1, 1, 1, 1, 0},
                                         SequenceCase{"no_shadowing", 1, 0, 0, 1, 0},
                                         SequenceCase{"legacy_boot_off", 0, 0, 1, 0, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
