// Whole boots in which the user presses a hotkey during the hotkey window:
// the window lasts the "Timeout" seconds of virtual time, and once it is
// over the hotkey's firmware application is booted.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emulator/hooks/console_keyboard.h"
#include "emulator/hooks/milestone_hook.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using emulator::kTicksPerSecond;

// The firmware applications of the default "Setup" and "Boot Menu" options.
constexpr EFI_GUID kSetupFile = {0x721C8B66, 0x426C, 0x4E86, {0x8E, 0x99, 0x34, 0x57, 0xC4, 0x6A, 0xB0, 0xB9}};
constexpr EFI_GUID kBootMenuFile = {0x86488440, 0x41BB, 0x42C7, {0x93, 0xAC, 0x45, 0x0F, 0xBF, 0x77, 0x66, 0xBF}};

// An application that takes the machine over, so that the boot ends with
// it. ExitBootServices does not come back, so nothing here owns memory.
alignas(8) UINT8 gMemoryMap[256 * 1024];
EFI_STATUS TakeOver(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  UINTN size = sizeof(gMemoryMap);
  UINTN key = 0;
  UINTN descriptorSize = 0;
  UINT32 version = 0;
  st->BootServices->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(gMemoryMap), &key, &descriptorSize,
                                 &version);
  return st->BootServices->ExitBootServices(image, key);
}

struct HotkeyCase {
  const char* what;
  EFI_KEY_DATA key;
  const char* application;
};
void PrintTo(const HotkeyCase& c, std::ostream* out) { *out << c.what; }

class HotkeyBoot : public ::testing::TestWithParam<HotkeyCase> {};

TEST_P(HotkeyBoot, AHotkeyPressedInTheWindowBootsItsApplicationOnceTheWindowIsOver) {
  bds_test::BdsPlatform platform(BOOT_WITH_FULL_CONFIGURATION, {emulator::ApplicationFile(kSetupFile, "setup"),
                                                                emulator::ApplicationFile(kBootMenuFile, "boot-menu")});
  platform.Core().Images().RegisterProgram("setup", TakeOver);
  platform.Core().Images().RegisterProgram("boot-menu", TakeOver);
  emulator::KeyScript keys;
  emulator::ConsoleKeyboard keyboard(keys);
  ASSERT_EQ(keyboard.Install(), EFI_SUCCESS);
  keyboard.BecomeConsoleIn();
  emulator::MilestoneHook hook("watch");
  UINT64 window_start = 0;
  hook.OnNotify(MILESTONE_HOTKEY_DETECT, MILESTONE_PHASE_BEFORE, [&](std::span<UINT8>) {
    window_start = platform.Core().Clock().Now();
    keys.Press(window_start + kTicksPerSecond, GetParam().key);
  });
  UINT64 window_end = 0;
  hook.OnNotify(MILESTONE_HOTKEY_DETECT, MILESTONE_PHASE_AFTER,
                [&](std::span<UINT8>) { window_end = platform.Core().Clock().Now(); });
  platform.Core().SetLimits({.max_time = 30 * kTicksPerSecond});

  const emulator::BootEnd end = platform.RunDxeAndBds();

  EXPECT_EQ(end.reason, emulator::BootEndReason::HandedOver) << end.details;
  EXPECT_EQ(end.image, GetParam().application);
  // The default "Timeout" of 3 seconds, whole, although the key came after one.
  EXPECT_GE(window_end - window_start, 3 * kTicksPerSecond);
  EXPECT_LT(window_end - window_start, 3 * kTicksPerSecond + kTicksPerSecond / 100);
  ASSERT_EQ(platform.Core().Images().Starts().back().name, GetParam().application);
  EXPECT_GT(end.time, window_end);
  // Nothing of the boot loop ran before the hotkey's application.
  for (UINT32 id : hook.MilestonesOf(emulator::MilestoneCallKind::Query)) EXPECT_LT(id, MILESTONE_BOOT_NEXT);
}

INSTANTIATE_TEST_SUITE_P(Hotkeys, HotkeyBoot,
                         ::testing::Values(HotkeyCase{"F5 boots the Boot Menu", emulator::Scan(SCAN_F5), "boot-menu"},
                                           HotkeyCase{"Del boots Setup", emulator::Scan(SCAN_DELETE), "setup"}),
                         [](const ::testing::TestParamInfo<HotkeyCase>& info) {
                           return info.index == 0 ? std::string("F5") : std::string("Del");
                         });

// "Timeout" 0xFFFF waits for the user: the window ends with the first key,
// here one that is no hotkey, and the boot goes on into the boot loop.
TEST(HotkeyBootWaitingForTheUser, AnyKeyEndsTheWindowAndTheBootGoesOn) {
  bds_test::BdsPlatform platform;
  platform.SetGlobalVariable(u"Timeout", bds_test::kNonVolatile, std::vector<UINT8>{0xFF, 0xFF});
  emulator::KeyScript keys;
  emulator::ConsoleKeyboard keyboard(keys);
  ASSERT_EQ(keyboard.Install(), EFI_SUCCESS);
  keyboard.BecomeConsoleIn();
  emulator::MilestoneHook hook("watch");
  UINT64 window_start = 0;
  UINT64 window_end = 0;
  hook.OnNotify(MILESTONE_HOTKEY_DETECT, MILESTONE_PHASE_BEFORE, [&](std::span<UINT8>) {
    window_start = platform.Core().Clock().Now();
    keys.Press(window_start + 2 * kTicksPerSecond, emulator::Char(u'x'));
  });
  hook.OnNotify(MILESTONE_HOTKEY_DETECT, MILESTONE_PHASE_AFTER,
                [&](std::span<UINT8>) { window_end = platform.Core().Clock().Now(); });
  hook.OnQuery(MILESTONE_BOOT_NEXT, [](std::span<UINT8>) {
    emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "reached the boot loop"});
  });
  platform.Core().SetLimits({.max_time = 30 * kTicksPerSecond});

  const emulator::BootEnd end = platform.RunDxeAndBds();

  EXPECT_EQ(end.details, "reached the boot loop");
  EXPECT_GE(window_end - window_start, 2 * kTicksPerSecond - kTicksPerSecond / 100);
  EXPECT_LT(window_end - window_start, 2 * kTicksPerSecond + kTicksPerSecond / 100);
  EXPECT_EQ(platform.GlobalVariable(u"Timeout"), (std::vector<UINT8>{0xFF, 0xFF}));
}

}  // namespace
