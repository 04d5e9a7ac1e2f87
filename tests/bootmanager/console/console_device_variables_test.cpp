/*
 * Checks which device lists PublishConsoleDeviceVariables leaves behind for the hardware that is
 * up. A test stores variables first, connects every PCI device, publishes, and then reads the
 * variables back as device-path text. The connect has to come before the publish, because the
 * expected lists name devices that have no handles until then.
 */
#include <gtest/gtest.h>

#include "bootmanager/console/console_device_variables.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

constexpr char kTerminal[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()";
constexpr char kPs2[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";
constexpr char kDisplay[] = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";
// Names a display at 00:03.0, while the default board has its single controller at 00:02.0, so a
// publish that touched "ConOut" would show up as a different text.
constexpr char16_t kStoredConOut[] = u"PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)";

TEST(ConsoleDeviceVariables, ListEveryConsoleDeviceAsVolatileVariablesAndLeaveTheStoredConsolesAlone) {
  ConsoleBoard board;
  board.SetConsole(u"ConOut", kStoredConOut);
  board.ConnectAllPci();

  EXPECT_EQ(bootmanager::PublishConsoleDeviceVariables(), EFI_SUCCESS);

  EXPECT_EQ(board.ConsoleText(u"ConInDev"), std::string(kPs2) + "|" + kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ConOutDev"), std::string(kDisplay) + "|" + kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ErrOutDev"), std::string(kDisplay) + "|" + kTerminal);
  for (const char16_t* name : {u"ConInDev", u"ConOutDev", u"ErrOutDev"})
    EXPECT_EQ(board.ConsoleAttributes(name), bds_test::kVolatile);
  // The stored consoles are what chooses; the device lists change none of them.
  EXPECT_EQ(board.ConsoleText(u"ConOut"), "PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)");
  EXPECT_FALSE(board.ConsoleText(u"ConIn"));
  EXPECT_FALSE(board.ConsoleText(u"ErrOut"));
}

TEST(ConsoleDeviceVariables, AListWithoutDevicesIsDeletedAndTheOthersAreRewritten) {
  // Without the ISA bus only the display is left as a console. All three lists start out naming
  // the keyboard, so the two output lists must replace that path and not append to it.
  ConsoleBoard board({.lpc = LpcDevices::None});
  for (const char16_t* name : {u"ConInDev", u"ConOutDev", u"ErrOutDev"})
    board.SetConsole(name, u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)", bds_test::kVolatile);
  board.ConnectAllPci();

  EXPECT_EQ(bootmanager::PublishConsoleDeviceVariables(), EFI_SUCCESS);

  // The keyboard and the terminal have gone; the display stays.
  EXPECT_FALSE(board.ConsoleText(u"ConInDev"));
  EXPECT_EQ(board.ConsoleText(u"ConOutDev"), kDisplay);
  EXPECT_EQ(board.ConsoleText(u"ErrOutDev"), kDisplay);
}

}  // namespace
}  // namespace console_test
