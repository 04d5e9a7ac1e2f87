/*
 * Runs console collection on an emulated board and compares the resulting console variables as
 * path text. Devices have to be connected first, because collection works from what is present.
 */
#include <gtest/gtest.h>

#include "bootmanager/console/console_variables.h"
#include "protocols/console_markers.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

constexpr char kTerminal[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()";
constexpr char kPs2[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)";

TEST(CollectAllConsoles, SerialTerminalJoinsConOutAndErrOutAndTheDisplayDoesNot) {
  ConsoleBoard board;
  board.ConnectAllPci();
  // Proves the display did come up, so its absence from ConOut is the collection's choice and not
  // a missing driver.
  ASSERT_NE(board.Vga(0).Output(), nullptr);

  bootmanager::CollectAllConsoles();
  EXPECT_EQ(board.ConsoleText(u"ConOut"), kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ErrOut"), kTerminal);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), std::string(kPs2) + "|" + kTerminal);

  // A second collection finds everything there already.
  size_t writes = board.VariableWrites().size();
  bootmanager::CollectAllConsoles();
  // An unchanged write count shows that variables already complete are not rewritten.
  EXPECT_EQ(board.VariableWrites().size(), writes);
}

TEST(CollectAllConsoles, HotPlugKeyboardsJoinConIn) {
  ConsoleBoard board;
  board.ConnectAllPci();
  EXPECT_EQ(bootmanager::AddHotPlugInputDevices(), EFI_SUCCESS);
  // The variable must not exist at all; an empty one would still count as true here.
  EXPECT_FALSE(board.ConsoleText(u"ConIn")) << "no keyboard is a hot-plug device";

  EFI_HANDLE keyboard = board.Keyboard().Controller();
  // The marker has no interface: its presence on the handle is the whole message.
  ASSERT_EQ(board.Bds().Core().Handles().InstallProtocolInterface(&keyboard, &HOT_PLUG_DEVICE_GUID,
                                                                  EFI_NATIVE_INTERFACE, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(bootmanager::AddHotPlugInputDevices(), EFI_SUCCESS);
  EXPECT_EQ(board.ConsoleText(u"ConIn"), kPs2);
}

}  // namespace
}  // namespace console_test
