/*
 * Runs DisplaySplashScreen on emulated boards and checks the display mode, the logos drawn and the
 * returned status. SplashBoard brings a board to the point where its display is connected; each
 * test then adds console control, logo providers or a diagnostic protocol, since the splash code
 * looks these up when it is called. The outcome is read back from the providers' show counts, the
 * console control's mode changes and the graphics mode or frame of the first VGA controller.
 */
#include <gtest/gtest.h>

#include "bootmanager/console/console_variables.h"
#include "bootmanager/core/console_device_tasks.h"
#include "bootmanager/devices/platform_boot_configuration.h"
#include "emulator/hooks/console_control.h"
#include "emulator/hooks/splash_logo_provider.h"
#include "protocols/diagnostic_splash.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

using emulator::SplashLogoProvider;

struct SplashBoard {
  explicit SplashBoard(std::vector<std::pair<UINT32, UINT32>> modes = {{800, 600}, {1024, 768}},
                       LpcDevices lpc = LpcDevices::None)
      : board({.lpc = lpc, .display = {.modes = std::move(modes)}}) {
    // Enumerated here: the driver enumerates PCI once per boot, and these
    // tests make several boards in one process.
    board.EnumeratePci();
    // The show order is shared by all providers, so it is cleared here or entries from an earlier
    // board would appear in the next comparison.
    bootmanager::ConnectConsoleVariable(u"ConOut");
    SplashLogoProvider::ResetShowOrder();
  }
  // Width and Height read the mode through the protocol at each call, so they give the resolution
  // after a mode change too.
  UINT32 Width() { return board.Vga(0).Gop()->Mode->Info->HorizontalResolution; }
  UINT32 Height() { return board.Vga(0).Gop()->Mode->Info->VerticalResolution; }
  ConsoleBoard board;
};

struct ResolutionCase {
  std::vector<std::pair<UINT32, UINT32>> modes;
  std::pair<UINT32, UINT32> chosen;
};

// The order of the display's own modes does not decide: 1024x768 wins over 800x600, and so does
// 640x480, although 800x600 comes first in both displays.
TEST(SplashScreen, ChoosesTheFirstResolutionOfItsListThatTheDisplayHas) {
  const ResolutionCase cases[] = {
      {{{800, 600}, {1024, 768}}, {1024, 768}},
      {{{800, 600}, {640, 480}}, {640, 480}},
      {{{1280, 1024}, {800, 600}}, {800, 600}},
      {{{1280, 1024}}, {1280, 1024}},  // none of the list: the mode stays
  };
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.modes.front().first);
    SplashBoard splash(c.modes);
    emulator::ConsoleControl control;
    SplashLogoProvider logo;
    EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_SUCCESS);
    EXPECT_EQ(std::make_pair(splash.Width(), splash.Height()), c.chosen);
    EXPECT_EQ(control.Mode(), EfiConsoleControlScreenGraphics);
    EXPECT_EQ(logo.ShowCalls(), 1u);
  }
}

// Providers of equal priority keep the order in which they were installed, so "five" comes before
// "other five". They are created out of priority order to show that sorting takes place.
TEST(SplashScreen, ShowsTheProvidersInAscendingPriority) {
  SplashBoard splash;
  emulator::ConsoleControl control;
  SplashLogoProvider five({.name = "five", .priority = 5});
  SplashLogoProvider two({.name = "two", .priority = 2});
  SplashLogoProvider other_five({.name = "other five", .priority = 5, .colour = {0x11, 0x22, 0x33, 0}});
  EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(SplashLogoProvider::ShowOrder(), (std::vector<std::string>{"two", "five", "other five"}));
  // The last one shown is on top at the centre of the screen.
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& centre = splash.board.Vga(0).Frame().At(splash.Width() / 2, splash.Height() / 2);
  EXPECT_EQ(centre.Blue, 0x11);
  EXPECT_EQ(centre.Green, 0x22);
  EXPECT_EQ(centre.Red, 0x33);
}

TEST(SplashScreen, MissingServicesEndItQuietly) {
  {
    SplashBoard splash;
    emulator::ConsoleControl control;
    EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_SUCCESS);  // no provider
    // With no logo to show, the console is not switched to graphics at all.
    EXPECT_TRUE(control.SetModes().empty());
  }
  {
    SplashBoard splash;
    SplashLogoProvider logo;
    EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_NOT_FOUND);  // no console control
    EXPECT_EQ(logo.ShowCalls(), 0u);
  }
  {
    ConsoleBoard board({.lpc = LpcDevices::None, .vga_controllers = 0});
    emulator::ConsoleControl control;
    SplashLogoProvider logo;
    EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_NOT_FOUND);  // no graphics output
    EXPECT_EQ(logo.ShowCalls(), 0u);
  }
  {
    SplashBoard splash;
    emulator::ConsoleControl control;
    SplashLogoProvider logo;
    bootmanager::mSystemConfiguration.FastBoot = 1;
    EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_SUCCESS);
    EXPECT_EQ(logo.ShowCalls(), 0u);
    EXPECT_TRUE(control.SetModes().empty());
    // The configuration is a global that outlives this block's board, so the flag is put back by
    // hand.
    bootmanager::mSystemConfiguration.FastBoot = 0;
  }
}

TEST(SplashScreen, DiagnosticModeConnectsTheKeyboardInsteadOfDrawing) {
  SplashBoard splash({{800, 600}}, LpcDevices::Isa);
  emulator::ConsoleControl control;
  SplashLogoProvider logo;
  bootmanager::mSystemConfiguration.DiagnosticSplash = 1;
  // Without the diagnostic screen the normal splash is shown.
  EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(logo.ShowCalls(), 1u);
  EXPECT_FALSE(bootmanager::mConInConnected);

  // A null handle makes the install create a new one. Once this protocol can be found, the same
  // call that drew the logo before takes the diagnostic path.
  DIAGNOSTIC_SPLASH_PROTOCOL diagnostic{};
  EFI_HANDLE handle = nullptr;
  splash.board.Bds().Core().Handles().InstallProtocolInterface(&handle, &DIAGNOSTIC_SPLASH_PROTOCOL_GUID,
                                                               EFI_NATIVE_INTERFACE, &diagnostic);
  EXPECT_EQ(bootmanager::DisplaySplashScreen(nullptr, 0), EFI_SUCCESS);
  // The count stays at the 1 left by the first call, so the second drew nothing.
  EXPECT_EQ(logo.ShowCalls(), 1u);
  EXPECT_TRUE(bootmanager::mConInConnected);
  // PNP0303 is the PS/2 keyboard, found here behind the bridge at device 0x1F, function 0.
  EXPECT_EQ(splash.board.ConsoleText(u"ConIn"), "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)");
}

}  // namespace
}  // namespace console_test
