/*
 * Feeds progress reports to the boot manager and compares the positions that reach a
 * BootProgressProvider. Each table case starts with a new board, an active display and position 0,
 * then passes its reports through ReportProgress in order, so a later report is judged against the
 * position the earlier ones left behind. The second test calls ProgressUpdate directly for the
 * argument checks and for the settings that keep a report from the displays.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bootmanager/core/bds_main_sequence.h"
#include "bootmanager/core/console_device_tasks.h"
#include "bootmanager/devices/platform_boot_configuration.h"
#include "emulator/hooks/boot_progress_provider.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

// With a total of 0, current is a step added to the last position; otherwise current out of total
// is a share of the phase's range.
struct Report {
  UINT64 phase, current, total;
};
struct ProgressCase {
  const char* what;
  std::vector<Report> reports;
  std::vector<UINT64> drawn;  // positions the progress display received
};

// Phase 1 spans 0x20000000 to 0x80000000. For 3 of 10, 0x60000000 / 10 = 0x9999999, times 3 plus
// the start = 0x3CCCCCCB; multiplying first would give 0x3CCCCCCC. In the wrap case, 0x50000000 +
// (~0 - 0x10) would come out as 0x4FFFFFEF in 64 bits, below the last position, so the phase end
// is expected instead.
const ProgressCase kCases[] = {
    {"phase 0 complete", {{0, 1, 1}}, {0x10000000}},
    {"phase 1, 3 of 10: the division comes first", {{1, 3, 10}}, {0x3CCCCCCB}},
    {"a step while connecting adds to the last position", {{1, 3, 10}, {1, 0x9999999, 0}}, {0x3CCCCCCB, 0x46666664}},
    {"steps stop at the phase end", {{1, 1, 2}, {1, 0x40000000, 0}}, {0x50000000, 0x80000000}},
    {"a step too large to add does not wrap around", {{1, 1, 2}, {1, ~0ULL - 0x10, 0}}, {0x50000000, 0x80000000}},
    {"current past total is the phase end", {{2, 5, 3}}, {0xC0000000}},
    {"a phase below the position draws nothing", {{1, 1, 10}, {0, 1, 1}}, {0x29999999}},
    {"the same position is not sent twice", {{4, 1, 1}, {4, 1, 1}}, {0xFFFFFFFF}},
    {"a phase past the table changes nothing", {{5, 1, 1}, {0, 1, 2}}, {0x08000000}},
};

TEST(ProgressUpdate, PositionsFollowThePhaseTableAndNeverGoBack) {
  for (const ProgressCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 0});
    emulator::BootProgressProvider display;
    bootmanager::mProgressActive = true;
    bootmanager::mProgressPosition = 0;
    for (const Report& r : c.reports) bootmanager::ReportProgress(r.phase, r.current, r.total, 7);
    std::vector<UINT64> drawn;
    for (const emulator::ProgressReport& report : display.Reports()) {
      drawn.push_back(report.position);
      EXPECT_EQ(report.full_scale, 0xFFFFFFFFu);
      EXPECT_EQ(report.extra, 7u);
    }
    EXPECT_EQ(drawn, c.drawn);
  }
}

TEST(ProgressUpdate, DrawsNothingWhileInactiveOrInDiagnosticOrFastBoot) {
  ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 0});
  emulator::BootProgressProvider first, second;
  PROGRESS_CONTEXT progress = {0, 1, 1, 0};
  EXPECT_EQ(bootmanager::ProgressUpdate(nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bootmanager::ProgressUpdate(&progress, sizeof(progress) - 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bootmanager::ProgressUpdate(&progress, sizeof(progress)), EFI_SUCCESS);  // not active yet

  // From here the display is active, so only the setting under test can hold the report back.
  bootmanager::mProgressActive = true;
  bootmanager::mSystemConfiguration.DiagnosticSplash = 1;
  EXPECT_EQ(bootmanager::ProgressUpdate(&progress, sizeof(progress)), EFI_SUCCESS);
  bootmanager::mSystemConfiguration.DiagnosticSplash = 0;
  bootmanager::mSystemConfiguration.FastBoot = 1;
  EXPECT_EQ(bootmanager::ProgressUpdate(&progress, sizeof(progress)), EFI_SUCCESS);
  EXPECT_TRUE(first.Reports().empty());
  EXPECT_EQ(bootmanager::mProgressPosition, 0u);

  bootmanager::mSystemConfiguration.FastBoot = 0;
  // Phases 0 to 4 are valid; 5 is refused once drawing is allowed.
  progress.Phase = 5;
  EXPECT_EQ(bootmanager::ProgressUpdate(&progress, sizeof(progress)), EFI_INVALID_PARAMETER);
  progress.Phase = 0;
  EXPECT_EQ(bootmanager::ProgressUpdate(&progress, sizeof(progress)), EFI_SUCCESS);
  EXPECT_EQ(first.Reports().size(), 1u);
  EXPECT_EQ(second.Reports().size(), 1u) << "every progress display is told";
}

}  // namespace
}  // namespace console_test
