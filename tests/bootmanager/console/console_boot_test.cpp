// The whole BDS phase on a board of console devices, from an empty variable
// store: what the next boot finds in the console variables, and what a
// person saw on the display.
#include <gtest/gtest.h>

#include "emulator/hooks/boot_progress_provider.h"
#include "emulator/hooks/console_control.h"
#include "emulator/hooks/platform_console_provider.h"
#include "emulator/hooks/splash_logo_provider.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

constexpr char kDisplay[] = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";
constexpr char kKeyboard[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";
constexpr char kTerminal[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()";

TEST(ConsoleBoot, FirstBootFindsTheDisplayKeyboardAndTerminalAndShowsTheSplash) {
  ConsoleBoard board;
  emulator::PlatformConsoleProvider platform("board");
  emulator::ConsoleControl control;
  emulator::SplashLogoProvider logo({.name = "logo", .colour = {0x20, 0x60, 0xC0, 0}});
  emulator::BootProgressProvider progress;
  // Nothing to boot: the boot loop runs until the time limit.
  board.Bds().Core().SetLimits({.max_time = 60 * emulator::kTicksPerMillisecond});

  emulator::BootEnd end = board.Bds().RunDxeAndBds();
  EXPECT_EQ(end.reason, emulator::BootEndReason::Hang) << end.details;

  EXPECT_EQ(board.ConsoleText(u"ConOut"), std::string(kDisplay) + "|" + kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), std::string(kKeyboard) + "|" + kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ErrOut"), kTerminal);
  for (const char16_t* name : {u"ConOut", u"ConIn", u"ErrOut"})
    EXPECT_EQ(board.ConsoleAttributes(name), bds_test::kNonVolatile);

  EXPECT_EQ(platform.Calls(), (std::vector<std::string>{"ConOut", "ConIn", "ErrOut"}));
  EXPECT_EQ(logo.ShowCalls(), 1u);
  EXPECT_EQ(control.Mode(), EfiConsoleControlScreenGraphics);
  EXPECT_EQ(board.Vga(0).Gop()->Mode->Info->HorizontalResolution, 1024u);
  const auto& centre = board.Vga(0).Frame().At(512, 384);
  EXPECT_EQ(centre.Red, 0xC0) << "the logo is on the screen";
  // The indicator only moves forward.
  for (size_t i = 1; i < progress.Reports().size(); ++i)
    EXPECT_GT(progress.Reports()[i].position, progress.Reports()[i - 1].position);
  EXPECT_TRUE(board.Bds().Core().Faults().Entries().empty());
}

TEST(ConsoleBoot, TheDeviceListsOfTheBootHoldEveryConsoleWhateverTheStoredOnesChose) {
  ConsoleBoard board;
  board.Bds().Core().SetLimits({.max_time = 60 * emulator::kTicksPerMillisecond});

  emulator::BootEnd end = board.Bds().RunDxeAndBds();
  EXPECT_EQ(end.reason, emulator::BootEndReason::Hang) << end.details;

  // "ErrOut" keeps the terminal alone; its device list has the display too.
  EXPECT_EQ(board.ConsoleText(u"ErrOut"), kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ConInDev"), std::string(kKeyboard) + "|" + kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ConOutDev"), std::string(kDisplay) + "|" + kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ErrOutDev"), std::string(kDisplay) + "|" + kTerminal);
  for (const char16_t* name : {u"ConInDev", u"ConOutDev", u"ErrOutDev"})
    EXPECT_EQ(board.ConsoleAttributes(name), bds_test::kVolatile);
}

}  // namespace
}  // namespace console_test
