/*
 * Runs the PS/2 keyboard driver on a small board and reads scripted keystrokes through the simple
 * and the extended text input protocols. Each stroke has a virtual time and cannot be read before
 * the clock gets there, so the tests script keys first, then move the clock with Stall or
 * WaitForEvent, then read. Each test builds its own KeyboardBoard, which gives it a new clock and
 * an empty script.
 */
#include "emulator/devices/ps2_keyboard.h"

#include <gtest/gtest.h>

#include "emulator/core/platform.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "tests/emulator/devices/console_test_board.h"
#include "tests/emulator/devices/device_test_support.h"

namespace emulator {
namespace {

using testing::HasPath;

// The LPC bridge at 00:1F.0 with the ISA bus and the keyboard driver, connected.
struct KeyboardBoard {
  // The platform comes first because the members after it are set up on it, and keys comes before
  // the keyboard that is built on it. Tests add strokes to keys later, when the keyboard is
  // already running.
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  KeyScript keys;
  testing::ConsoleTestPci pci;
  LpcIsaBus isa;
  Ps2Keyboard keyboard{keys};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = nullptr;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* in_ex = nullptr;

  KeyboardBoard() {
    // Both drivers are installed before the connect, which can only start drivers it finds. From
    // the LPC bridge the recursive connect lets the ISA bus create its children, and the keyboard
    // then starts on one of them.
    isa.Install();
    keyboard.Install();
    pci.Enumerate();
    bs->ConnectController(pci.Lpc(), nullptr, nullptr, true);
    EFI_HANDLE handle = keyboard.Controller();
    // If the keyboard did not start, in and in_ex stay null for the tests to assert on.
    if (handle == nullptr) return;
    bs->HandleProtocol(handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, reinterpret_cast<VOID**>(&in));
    bs->HandleProtocol(handle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, reinterpret_cast<VOID**>(&in_ex));
  }
};

TEST(Ps2Keyboard, StartsOnTheIsaChildOfTheLpcBridge) {
  KeyboardBoard board;
  ASSERT_NE(board.keyboard.Controller(), nullptr);
  EXPECT_TRUE(HasPath(board.keyboard.Controller(), u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)"));
  ASSERT_NE(board.in, nullptr);
  ASSERT_NE(board.in_ex, nullptr);
  // The serial port's ISA child is there too, and the keyboard did not take it.
  ASSERT_EQ(board.isa.Children().size(), 2u);
  EXPECT_TRUE(HasPath(board.isa.Children()[1], u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0501,0x0)"));
  EXPECT_EQ(board.platform.Handles().Interface(board.isa.Children()[1], EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID),
            nullptr);
}

TEST(Ps2Keyboard, StrokesArriveAtTheirVirtualTimes) {
  KeyboardBoard board;
  ASSERT_NE(board.in, nullptr);
  board.keys.Press(2 * kTicksPerSecond, Scan(SCAN_F2)).Type(3 * kTicksPerSecond, u"ok");
  EFI_INPUT_KEY key{};
  // The first stroke is due at 2 s and the clock is not there yet, so neither the read nor the
  // event may give it away early.
  EXPECT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_NOT_READY);
  EXPECT_EQ(board.bs->CheckEvent(board.in->WaitForKey), EFI_NOT_READY);

  // 99 is no valid index, so the 0 expected below must have been written by the call.
  UINTN index = 99;
  // With no key ready, the wait itself moves the virtual clock on to the next stroke.
  ASSERT_EQ(board.bs->WaitForEvent(1, &board.in->WaitForKey, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(board.platform.Clock().Now() / kTicksPerMillisecond, 2000u);
  ASSERT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_F2);
  EXPECT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_NOT_READY);

  // Stall past both characters: a read takes every stroke that has come, in order.
  board.bs->Stall(1'500'000);
  // The stall began at 2 s, so the clock now stands at about 3.5 s.
  ASSERT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'o');
  ASSERT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'k');
  EXPECT_EQ(board.bs->CheckEvent(board.in->WaitForKey), EFI_NOT_READY);
}

TEST(Ps2Keyboard, ExReportsShiftAndToggleStatesAndResetDropsArrivedKeys) {
  KeyboardBoard board;
  ASSERT_NE(board.in_ex, nullptr);
  board.keys.Press(10, Char(u'A', EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED));
  board.keys.Press(20, Char(u'b'));
  UINT8 toggles = EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE;
  ASSERT_EQ(board.in_ex->SetState(board.in_ex, &toggles), EFI_SUCCESS);
  UINT8 not_valid = EFI_NUM_LOCK_ACTIVE;
  // Without EFI_TOGGLE_STATE_VALID the state is refused, and the Caps Lock state set before must
  // survive, as the stroke read below shows.
  EXPECT_EQ(board.in_ex->SetState(board.in_ex, &not_valid), EFI_UNSUPPORTED);
  board.bs->Stall(1);

  EFI_KEY_DATA data{};
  ASSERT_EQ(board.in_ex->ReadKeyStrokeEx(board.in_ex, &data), EFI_SUCCESS);
  EXPECT_EQ(data.Key.UnicodeChar, u'A');
  EXPECT_EQ(data.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED);
  EXPECT_EQ(data.KeyState.KeyToggleState, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE);
  // 'b' was scripted but never read; after the reset a read must find nothing.
  ASSERT_EQ(board.in_ex->Reset(board.in_ex, false), EFI_SUCCESS);
  EXPECT_EQ(board.in_ex->ReadKeyStrokeEx(board.in_ex, &data), EFI_NOT_READY);
}

// The callback receives the key and no context, so its results go into globals. A test that counts
// has to set notified back to 0 first.
int notified = 0;
EFI_KEY_DATA last_notified{};
EFI_STATUS EFIAPI CountNotify(EFI_KEY_DATA* key) {
  ++notified;
  last_notified = *key;
  return EFI_SUCCESS;
}

TEST(Ps2Keyboard, KeyNotifyRunsWhenAMatchingKeyArrivesAndTheKeyStaysReadable) {
  KeyboardBoard board;
  ASSERT_NE(board.in_ex, nullptr);
  notified = 0;
  EFI_KEY_DATA pause = Scan(SCAN_PAUSE);
  VOID* handle = nullptr;
  ASSERT_EQ(board.in_ex->RegisterKeyNotify(board.in_ex, &pause, CountNotify, &handle), EFI_SUCCESS);
  VOID* again = nullptr;
  ASSERT_EQ(board.in_ex->RegisterKeyNotify(board.in_ex, &pause, CountNotify, &again), EFI_SUCCESS);
  // The same key with the same function is one registration, not two, so a single Pause later
  // counts once.
  EXPECT_EQ(again, handle);
  // Shift state marked valid must match exactly: this one wants Ctrl held.
  EFI_KEY_DATA ctrl_c = Char(u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
  VOID* ctrl_handle = nullptr;
  ASSERT_EQ(board.in_ex->RegisterKeyNotify(board.in_ex, &ctrl_c, CountNotify, &ctrl_handle), EFI_SUCCESS);

  // The plain c at 1 s lacks Ctrl and must not notify. The first stall ends at 1.5 s with only c
  // arrived, the second at 2.5 s, after the Pause.
  board.keys.Press(kTicksPerSecond, Char(u'c')).Press(2 * kTicksPerSecond, Scan(SCAN_PAUSE));
  board.bs->Stall(1'500'000);
  EXPECT_EQ(notified, 0);
  board.bs->Stall(1'000'000);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(last_notified.Key.ScanCode, SCAN_PAUSE);
  EFI_INPUT_KEY key{};
  // Notification consumes nothing: both strokes are still queued, in order of arrival.
  ASSERT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'c');
  ASSERT_EQ(board.in->ReadKeyStroke(board.in, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_PAUSE);

  // Both registrations share this handle, so one call removes them and the second finds nothing
  // left.
  ASSERT_EQ(board.in_ex->UnregisterKeyNotify(board.in_ex, handle), EFI_SUCCESS);
  EXPECT_EQ(board.in_ex->UnregisterKeyNotify(board.in_ex, handle), EFI_INVALID_PARAMETER);
  board.keys.Press(3 * kTicksPerSecond, Scan(SCAN_PAUSE));
  board.bs->Stall(1'000'000);
  // The clock has gone from 2.5 s to 3.5 s, past the Pause at 3 s, yet the count stays.
  EXPECT_EQ(notified, 1);
}

TEST(Ps2Keyboard, StopRemovesTheProtocolsAndReconnectWorks) {
  KeyboardBoard board;
  // Kept in a local because Controller() turns null once the driver stops, while the handle itself
  // is needed for the reconnect.
  EFI_HANDLE controller = board.keyboard.Controller();
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(board.bs->DisconnectController(controller, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(board.platform.Handles().Interface(controller, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID), nullptr);
  EXPECT_EQ(board.keyboard.Controller(), nullptr);
  ASSERT_EQ(board.bs->ConnectController(controller, nullptr, nullptr, false), EFI_SUCCESS);
  EXPECT_EQ(board.keyboard.Controller(), controller);
}

}  // namespace
}  // namespace emulator
