// HotkeyDetect: the hotkey window lasts "Timeout" seconds of virtual time,
// is skipped at 0, and at 0xFFFF waits for the user's key.
#include <gtest/gtest.h>

#include "bootmanager/core/bds_entry.h"
#include "bootmanager/core/bds_main_sequence.h"
#include "bootmanager/core/security_diagnostic_tasks.h"
#include "emulator/core/virtual_clock.h"
#include "emulator/hooks/console_keyboard.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using emulator::kTicksPerMillisecond;
using emulator::kTicksPerSecond;

// Measures how much virtual time HotkeyDetect takes and whether it reads a scripted key. The
// fixture points the boot manager's global console input at an emulated keyboard and turns hotkeys
// on. A test scripts a key where it needs one, then calls Window, which stores the timeout, runs
// the task and returns the elapsed ticks. Since the task takes its settings from globals, a test
// must change them before it calls Window.
class HotkeyWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.UseTablesWithoutDriver();
    ASSERT_EQ(keyboard.Install(), EFI_SUCCESS);
    bootmanager::mConInEx = keyboard.InputEx();
    bootmanager::mHotkeysEnabled = true;
  }
  // The global would otherwise keep pointing into the keyboard, which is destroyed with the
  // fixture.
  void TearDown() override { bootmanager::mConInEx = nullptr; }
  // Virtual ticks the window took.
  UINT64 Window(UINT16 timeout) {
    bootmanager::mTimeout = timeout;
    const UINT64 start = platform.Core().Clock().Now();
    EXPECT_EQ(bootmanager::HotkeyDetect(nullptr, 0), EFI_SUCCESS);
    return platform.Core().Clock().Now() - start;
  }
  // A key counts until it has been read, whether it still waits in the script or already sits in
  // the keyboard's buffer, so 0 means it was consumed.
  size_t KeysLeft() { return keys.Remaining() + keyboard.Buffered(); }

  BdsPlatform platform;
  emulator::KeyScript keys;
  // Is constructed from keys, so it must stay declared after it.
  emulator::ConsoleKeyboard keyboard{keys};
};

TEST_F(HotkeyWindow, LastsTimeoutSecondsAndPollsTheKeyboardThroughout) {
  keys.Press(kTicksPerSecond / 2, emulator::Char(u'x'));
  const UINT64 window = Window(1);
  EXPECT_GE(window, kTicksPerSecond);
  EXPECT_LT(window, kTicksPerSecond + kTicksPerMillisecond);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(HotkeyWindow, ATimeoutOfZeroPollsOnceAndReturnsAtOnce) {
  keys.Press(0, emulator::Char(u'x'));
  EXPECT_LT(Window(0), kTicksPerMillisecond);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(HotkeyWindow, WithHotkeysOffNothingIsPolled) {
  bootmanager::mHotkeysEnabled = false;
  keys.Press(0, emulator::Char(u'x'));
  // Three seconds are configured, yet less than a millisecond may pass: with hotkeys off the wait
  // is skipped along with the polling.
  EXPECT_LT(Window(3), kTicksPerMillisecond);
  EXPECT_EQ(KeysLeft(), 1u);
}

TEST_F(HotkeyWindow, ATimeoutOf0xFFFFWaitsUntilTheUserPressesAKey) {
  keys.Press(kTicksPerSecond, emulator::Char(u'x'));
  Window(0xFFFF);
  // The key arrives one second into the boot; the window ends with it.
  EXPECT_GE(platform.Core().Clock().Now(), kTicksPerSecond);
  EXPECT_LT(platform.Core().Clock().Now(), kTicksPerSecond + kTicksPerMillisecond);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(HotkeyWindow, ATimeoutOf0xFFFFWithoutAKeyboardHasNothingToWaitFor) {
  bootmanager::mConInEx = nullptr;
  EXPECT_LT(Window(0xFFFF), kTicksPerMillisecond);
}

}  // namespace
