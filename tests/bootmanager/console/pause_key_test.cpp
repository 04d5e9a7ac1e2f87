/*
 * Checks on the virtual clock that the pause key stops the boot manager until another key arrives.
 * Scripted key presses fall due while a Stall runs, and the time reached and the keys left over
 * show what the pause did.
 */
#include <gtest/gtest.h>

#include "bootmanager/console/console_variables.h"
#include "bootmanager/core/bds_main_sequence.h"
#include "emulator/core/virtual_clock.h"
#include "emulator/devices/key_script.h"
#include "tests/bootmanager/console/console_board.h"

namespace console_test {
namespace {

using emulator::kTicksPerSecond;

TEST(PauseKey, HaltsUntilTheNextKeyAndLeavesThatKeyToItsReader) {
  ConsoleBoard board;
  EXPECT_EQ(bootmanager::RegisterPauseKey(), EFI_UNSUPPORTED) << "no console input yet";

  board.ConnectAllPci();
  emulator::TextInputDevice& keyboard = board.Keyboard().Input();
  EFI_SYSTEM_TABLE* st = board.Bds().SystemTable();
  st->ConIn = keyboard.TextIn();
  // The table's checksum covers the ConIn pointer, so it is renewed after the change.
  board.Bds().Core().RefreshSystemTableCrc();
  bootmanager::mConInEx = keyboard.TextInEx();
  ASSERT_EQ(bootmanager::RegisterPauseKey(), EFI_SUCCESS);

  board.Keys().Press(1 * kTicksPerSecond, emulator::Scan(SCAN_PAUSE));
  board.Keys().Press(5 * kTicksPerSecond, emulator::Char(u'a'));
  // The boot manager is busy for two seconds; the pause holds it until 'a'.
  board.BootServices()->Stall(2 * 1000 * 1000);
  // The stall alone would end after 2 seconds; only a pause lasting until the second key gets the
  // clock to 5.
  EXPECT_GE(board.Bds().Core().Clock().Now(), 5 * kTicksPerSecond);
  EXPECT_TRUE(board.Bds().Core().Faults().Entries().empty());

  bool read_a = false;
  for (EFI_INPUT_KEY key; st->ConIn->ReadKeyStroke(st->ConIn, &key) == EFI_SUCCESS;)
    read_a |= key.UnicodeChar == u'a';
  EXPECT_TRUE(read_a) << "the key that ended the pause is still there";
}

}  // namespace
}  // namespace console_test
