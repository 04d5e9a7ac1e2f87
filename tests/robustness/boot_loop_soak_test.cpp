// The boot loop kept going for 10,000 passes of virtual time: with nothing
// bootable, and with a loader that returns every time it is started (1,000
// passes in `make test`, 10,000 with `make sweep`). The
// drivers' pool in use at the start of the last pass equals that at the
// start of the second: a pass keeps nothing (the handles the boot-return
// announcements add are not pool).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "emulator/core/virtual_clock.h"
#include "emulator/scenario/scenario_runner.h"
#include "tests/robustness/board_boots.h"

namespace {

using namespace emulator;

struct SoakCase {
  const char* what;
  bool bootable;  // the installed system's disk is there, and its loader returns
  // Passes in `make test`; SOAK_PASSES (`make sweep`: 10,000) sets every case's.
  UINT64 passes;
};

UINT64 Passes(const SoakCase& c) {
  const char* text = std::getenv("SOAK_PASSES");
  const UINT64 passes = text != nullptr ? std::strtoull(text, nullptr, 10) : c.passes;
  return passes < 2 ? 2 : passes;
}

void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.what; }

class BootLoopSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(BootLoopSoak, ThePoolInUseIsTheSameAfterTheFirstAndTheLastPass) {
  const UINT64 kPasses = Passes(GetParam());
  Scenario scenario = robustness::BoardScenario("reference", "installed-os");
  if (GetParam().bootable) {
    scenario.programs["grub"] = {.action = ProgramAction::Return, .status = EFI_SUCCESS};
  } else {
    scenario.board.disks.clear();
    scenario.board.network_cards.clear();
    std::erase_if(scenario.board.usb,
                  [](const board::UsbDevice& device) { return device.kind == board::UsbDeviceKind::MassStorage; });
  }
  scenario.limits.max_loop_passes = kPasses;
  scenario.limits.max_service_calls = UINT64_MAX;
  scenario.limits.max_time_ms = UINT64_MAX / kTicksPerMillisecond;
  scenario.limits.max_boot_attempts = 2 * kPasses;
  scenario.limits.boot_timeout = std::chrono::minutes(30);

  const ScenarioBoot boot = RunScenario(scenario).at(0);

  ASSERT_EQ(boot.end, ScenarioEnd::Hang) << boot.end_detail;
  EXPECT_EQ(boot.end_detail, "boot-loop pass limit reached");
  EXPECT_EQ(boot.loop_passes, kPasses);
  EXPECT_EQ(robustness::CountLogLines(boot.boot_log, "fault"), 0u);
  if (GetParam().bootable) {
    const auto starts = std::count_if(boot.started_images.begin(), boot.started_images.end(),
                                      [](const StartedImage& image) { return image.program == "grub"; });
    EXPECT_EQ(static_cast<UINT64>(starts), kPasses) << "one start per pass";
  }
  const auto first = robustness::CountLiveMemory(boot.leaks_at_second_loop_pass);
  const auto last = robustness::CountLiveMemory(boot.leaks_at_last_loop_pass);
  EXPECT_EQ(robustness::MemoryBeyond(last, first), "");
  EXPECT_EQ(robustness::MemoryBeyond(first, last), "");
}

INSTANTIATE_TEST_SUITE_P(InstalledOs, BootLoopSoak,
                         // With the sanitizers a pass with nothing to boot costs 3 ms; one
                         // that loads and starts the loader from its disk 35 ms at first,
                         // more as the returns' handles pile up (10,000 take 18 minutes).
                         ::testing::Values(SoakCase{"nothing bootable", false, 10'000},
                                           SoakCase{"a loader that keeps returning", true, 1'000}),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                           return info.param.bootable ? "LoaderKeepsReturning" : "NothingBootable";
                         });

}  // namespace
