#include <gtest/gtest.h>

#include "bootmanager/core/bds_main_sequence.h"
#include "bootmanager/core/console_device_tasks.h"
#include "bootmanager/devices/platform_boot_configuration.h"
#include "emulator/hooks/boot_progress_provider.h"
#include "emulator/hooks/console_control.h"
#include "emulator/hooks/milestone_hook.h"
#include "emulator/hooks/platform_console_provider.h"
#include "emulator/hooks/splash_logo_provider.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

// The steps of the console milestone as the platform sees them: milestones
// begun, platform console calls and splash pictures.
std::vector<std::string> Steps(ConsoleBoard& board) {
  std::vector<std::string> steps;
  for (const std::string& line : board.Bds().LogOf({"milestone", "platform-console", "splash"})) {
    // Progress (milestone 15) is reported by the connections too; it is checked on its own.
    if (line.rfind("milestone: ", 0) == 0 &&
        (line.find(" before ") == std::string::npos || line.ends_with(" 15")))
      continue;
    steps.push_back(line);
  }
  return steps;
}

TEST(ConnectConsoles, ConnectsOutSplashInAndErrorOutInThatOrder) {
  ConsoleBoard board;
  emulator::MilestoneHook hook("hook");
  emulator::PlatformConsoleProvider platform("board");
  emulator::ConsoleControl control;
  emulator::SplashLogoProvider logo({.name = "logo", .priority = 1});
  emulator::BootProgressProvider progress;
  bootmanager::mProgressActive = true;

  EXPECT_EQ(bootmanager::ConnectConsoles(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(Steps(board), (std::vector<std::string>{
                              "milestone: hook before 2",
                              "platform-console: board: before ConOut",
                              "milestone: hook before 10",
                              "splash: logo priority 1",
                              "milestone: hook before 3",
                              "platform-console: board: before ConIn",
                              "milestone: hook before 4",
                              "platform-console: board: before ErrOut",
                              "milestone: hook before 19",
                          }));
  // The console phase starts the indicator; the USB connect list then moves
  // it on by steps, so the end of the console phase draws nothing more.
  ASSERT_FALSE(progress.Reports().empty());
  EXPECT_EQ(progress.Reports().front().position, 0x00000001u);
  for (size_t i = 1; i < progress.Reports().size(); ++i)
    EXPECT_GT(progress.Reports()[i].position, progress.Reports()[i - 1].position);
  EXPECT_TRUE(bootmanager::mConInConnected);
  // The display and the keyboard come from their own steps; the serial
  // terminal joins all three through the collection of milestone 19.
  const std::string terminal = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()";
  EXPECT_EQ(board.ConsoleText(u"ConOut"), "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)|" + terminal);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)|" + terminal);
  EXPECT_EQ(board.ConsoleText(u"ErrOut"), terminal);
}

TEST(ConnectConsoles, SuppressedSplashAndConInAlreadyConnectedAreSkipped) {
  ConsoleBoard board;
  emulator::MilestoneHook hook("hook");
  emulator::ConsoleControl control;
  emulator::SplashLogoProvider logo;
  bootmanager::mUcrConfiguration.SuppressSplash = 1;
  bootmanager::mConInConnected = true;
  EXPECT_EQ(bootmanager::ConnectConsoles(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(Steps(board), (std::vector<std::string>{"milestone: hook before 2", "milestone: hook before 4",
                                                    "milestone: hook before 19"}));
  EXPECT_EQ(logo.ShowCalls(), 0u);
}

}  // namespace
}  // namespace console_test
