// Hotkey detection, the prompt image and the launch, on the default hotkeys
// of a first boot, a scripted keyboard and a screen whose pictures are
// compared pixel by pixel.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "core/bds_main_sequence.h"
#include "core/security_diagnostic_tasks.h"
#include "devices/platform_boot_configuration.h"
#include "emulator/hooks/console_keyboard.h"
#include "emulator/hooks/graphics_screen.h"
#include "emulator/hooks/milestone_hook.h"
#include "hotkeys/hotkey_detection.h"
#include "hotkeys/hotkey_table.h"
#include "options/essential_variables.h"
#include "options/load_option_list.h"
#include "options/load_option_lists.h"
#include "protocols/milestone_task.h"
#include "tests/bootmanager/hotkeys/key_option_bytes.h"
#include "tests/support/emulated_platform.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

using emulator::Char;
using emulator::Scan;
using namespace test;

// The UEFI attribute bits for non-volatile storage, boot service access and runtime access, 1 + 2
// + 4.
constexpr UINT32 kNv = 7;
// Hotkey numbers in the order the defaults are created. The first four also serve as boot option
// numbers, because default hotkeys 0 to 3 aim at options 0 to 3. That does not hold further on:
// hotkey 8 aims at option 0x14 and hotkey 9 at 0x15.
constexpr UINT16 kSetup = 0, kBootMenu = 1, kDiagnosticSplash = 2, kUsbHdd = 3, kMebx = 8, kCira = 9;
constexpr UINT16 kTwoKeys = 20;  // a hotkey of keys A and B, added by the cases that need it
// A shift state without this bit counts as no modifiers at all, so every stroke that holds a
// modifier has to set it.
constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;
constexpr UINT32 kScreenWidth = 800, kScreenHeight = 600;

// A global, because the firmware calls ClearScreen through a plain function pointer that has no
// room for a fixture pointer.
UINTN gClearScreens = 0;
EFI_STATUS EFIAPI CountClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) {
  ++gClearScreens;
  return EFI_SUCCESS;
}

// Adds a hotkey without modifiers or display record that needs both A and B. It must run after
// Boot, since the CRC is taken from boot option 0, which has to be in the option list by then. It
// returns void both for ASSERT_EQ and to fit StrokeCase::setup.
void AddTwoKeyHotkey() {
  UINT32 crc = 0;
  ASSERT_EQ(GetBootOptionCrc(kSetup, &crc), EFI_SUCCESS);
  Bytes value = KeyOptionValue(0, crc, kSetup, {{0, u'a'}, {0, u'b'}});
  ASSERT_EQ(HotkeyAdd(kTwoKeys, value.size(), reinterpret_cast<EFI_KEY_OPTION*>(value.data()), nullptr),
            EFI_SUCCESS);
}

class HotkeyDetection : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.InstallAll();
    // Launching a hotkey clears the screen through this table entry, so swapping it lets a test
    // count the clears.
    platform.SystemTable()->ConOut->ClearScreen = CountClearScreen;
    ASSERT_EQ(keyboard.Install(), EFI_SUCCESS);
  }
  void TearDown() override {
    // As the main sequence does once the screen is taken over.
    HotkeySetImageRedraw(false);
    // Boot fills this list, which lives outside the fixture. TearDown runs before the members are
    // destroyed, so the emulated platform still stands when the list is released.
    FreeEssentialVariableList();
  }
  // The main sequence's steps up to the hotkeys, on a first boot.
  void Boot(std::optional<SYSTEM_CONFIGURATION> system = std::nullopt, UINT32 ucr = 0, bool screen_path = true) {
    // Both configuration variables have to be in the store before ReadPlatformBootConfiguration
    // runs below. Without a system argument the variable stays absent, and the test runs on
    // whatever the driver assumes then.
    if (system) {
      ASSERT_EQ(platform.Variables().Set(SYSTEM_CONFIGURATION_VARIABLE_NAME, SYSTEM_CONFIGURATION_GUID, kNv,
                                         BytesOf(&*system, sizeof(*system))),
                EFI_SUCCESS);
    }
    UCR_CONFIGURATION config = {};
    config.SuppressSplash = ucr;
    ASSERT_EQ(platform.Variables().Set(UCR_CONFIGURATION_VARIABLE_NAME, UCR_CONFIGURATION_GUID, kNv,
                                       BytesOf(&config, sizeof(config))),
              EFI_SUCCESS);
    // With screen_path false the graphics output is installed without a device path.
    ASSERT_EQ(screen.Install(screen_path), EFI_SUCCESS);
    // Taken before any hotkey code runs, so later comparisons have the untouched screen to start
    // from.
    background = screen.Picture();
    ReadPlatformBootConfiguration();
    DiscoverBmEssentialVariable();
    InitializeLoadOptions();
    InitializeHotKey(nullptr);
  }
  // Queues all strokes and then polls once, so the keys of a two-key hotkey are read in the same
  // poll. A test that needs a second poll calls Press again.
  void Press(std::vector<EFI_KEY_DATA> strokes) {
    for (const EFI_KEY_DATA& stroke : strokes) keys.Press(0, stroke);
    HotkeyPoll(keyboard.InputEx());
  }
  // Numbers come in list order, not in the order the keys were pressed: F5 followed by Del gives
  // 0, 1.
  std::vector<UINT16> Taken() {
    std::vector<UINT16> taken;
    for (HOTKEY_NODE* node = HotkeyListHead(); node != nullptr; node = node->Next)
      if (node->MatchState == kHotkeyTaken) taken.push_back(node->Number);
    return taken;
  }
  // The pixels of image `id` as the screen shows them.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> ImagePixels(UINT16 id, UINT32* width, UINT32* height) {
    // The handle is set by InitializeHotKey, so Boot has to come first. If the image is missing,
    // width and height keep the caller's values; BackgroundWithImage passes zeros and then returns
    // the plain background.
    std::optional<emulator::HiiImage> image = platform.HiiImages().Find(mHotkeyImageHandle, id);
    EXPECT_TRUE(image.has_value());
    if (!image) return {};
    *width = image->width;
    *height = image->height;
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;
    // The image holds three bytes per pixel in the order blue, green, red; the fourth byte of the
    // screen's pixel is set to 0.
    for (size_t i = 0; i < image->bgr.size(); i += 3)
      pixels.push_back({image->bgr[i], image->bgr[i + 1], image->bgr[i + 2], 0});
    return pixels;
  }
  // The background picture with image `id` at the prompt's place.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> BackgroundWithImage(UINT16 id) {
    UINT32 width = 0, height = 0;
    const std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> image = ImagePixels(id, &width, &height);
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> picture = background;
    // The image sits 4 rows above the lower edge and 10 columns from the left. For the 14 rows of
    // either image, top is 600 - 14 - 4 = 582, and its first pixel has index 582 * 800 + 10 =
    // 465610.
    const UINT32 top = kScreenHeight - height - 4;
    for (UINT32 y = 0; y < height; ++y)
      for (UINT32 x = 0; x < width; ++x) picture[(top + y) * kScreenWidth + 10 + x] = image[y * width + x];
    return picture;
  }
  size_t LegacyInitDispatches(const emulator::MilestoneHook& hook) {
    size_t count = 0;
    // The comparison adds 1 or 0, so queries for other milestones are passed over.
    for (UINT32 id : hook.MilestonesOf(emulator::MilestoneCallKind::Query)) count += id == MILESTONE_LEGACY_INIT;
    return count;
  }

  test_support::EmulatedPlatform platform;
  emulator::GraphicsScreen screen{kScreenWidth, kScreenHeight};
  emulator::KeyScript keys;
  // Has to stay below keys: members are constructed in declaration order, and the keyboard is
  // built on that script.
  emulator::ConsoleKeyboard keyboard{keys};
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> background;
};

// Leaves the fourth byte of each pixel out, since it carries no colour. Pictures of different size
// are unequal, which also keeps the index within both vectors.
bool PixelsEqual(const std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL>& a, const std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Blue != b[i].Blue || a[i].Green != b[i].Green || a[i].Red != b[i].Red) return false;
  return true;
}

// One scripted poll and the complete list of hotkeys it must take, in list order. The optional
// setup runs after the boot and before the strokes, when the options and default hotkeys exist.
struct StrokeCase {
  const char* what;
  std::vector<EFI_KEY_DATA> strokes;
  std::vector<UINT16> taken;
  void (*setup)() = nullptr;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StrokeCase. Without it a failing case would be printed as raw bytes instead of its description.
void PrintTo(const StrokeCase& c, std::ostream* out) { *out << c.what; }

class StrokeCases : public HotkeyDetection, public ::testing::WithParamInterface<StrokeCase> {};

TEST_P(StrokeCases, TakeExactlyTheHotkeysWhoseKeysAndModifiersArrived) {
  Boot();
  if (GetParam().setup) GetParam().setup();
  Press(GetParam().strokes);
  // Compares the whole list, so a hotkey taken in addition to the expected one fails the case as
  // well.
  EXPECT_EQ(Taken(), GetParam().taken);
}

// Changes only the record in memory, after the hotkeys were set up. The F9 case therefore shows
// that the attributes count when the key is examined, not when the hotkey is created.
void MakeUsbHddOptionInactive() {
  LoadOptionRecord* record = nullptr;
  ASSERT_EQ(FindBootOption(kUsbHdd, &record), EFI_SUCCESS);
  record->Attributes = 0;  // neither active nor an application
}

// The two-key cases depend on progress being kept between strokes: after A, the unrelated C
// discards the match, and B alone is then not enough. Test names are built from the index because
// googletest allows no spaces or punctuation in them.
INSTANTIATE_TEST_SUITE_P(
    Hotkeys, StrokeCases,
    ::testing::Values(
        StrokeCase{"F5 takes the Boot Menu hotkey", {Scan(SCAN_F5)}, {kBootMenu}},
        StrokeCase{"F9 takes the USB HDD hotkey while its option is active", {Scan(SCAN_F9)}, {kUsbHdd}},
        StrokeCase{"F9 does nothing while its option is neither active nor an application",
                   {Scan(SCAN_F9)}, {}, MakeUsbHddOptionInactive},
        StrokeCase{"Ctrl held with P (character 0x10) takes MEBx",
                   {Char(0x10, kValid | EFI_LEFT_CONTROL_PRESSED)}, {kMebx}},
        StrokeCase{"P alone does not take MEBx", {Char(u'p')}, {}},
        StrokeCase{"right Ctrl, right Alt and F1 take CIRA like the left keys",
                   {Scan(SCAN_F1, kValid | EFI_RIGHT_CONTROL_PRESSED | EFI_RIGHT_ALT_PRESSED)}, {kCira}},
        StrokeCase{"left Ctrl, left Alt and F1 take CIRA",
                   {Scan(SCAN_F1, kValid | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED)}, {kCira}},
        StrokeCase{"Ctrl and F1 without Alt do not take CIRA", {Scan(SCAN_F1, kValid | EFI_LEFT_CONTROL_PRESSED)}, {}},
        StrokeCase{"F5 with Shift held does not take Boot Menu", {Scan(SCAN_F5, kValid | EFI_LEFT_SHIFT_PRESSED)}, {}},
        StrokeCase{"the space bar takes Diagnostic Splash, Escape does not",
                   {Scan(SCAN_ESC), Char(u' ')}, {kDiagnosticSplash}},
        StrokeCase{"A then B takes the two-key hotkey",
                   {Char(u'a'), Char(u'b')}, {kTwoKeys}, AddTwoKeyHotkey},
        StrokeCase{"B then A takes it too: the order does not matter",
                   {Char(u'b'), Char(u'a')}, {kTwoKeys}, AddTwoKeyHotkey},
        StrokeCase{"A, C, B does not: a stroke in between starts it over",
                   {Char(u'a'), Char(u'c'), Char(u'b')}, {}, AddTwoKeyHotkey}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(HotkeyDetection, OnceAHotkeyIsTakenWithThePromptShownLaterPollsReadNoKey) {
  Boot();
  Press({Scan(SCAN_F5)});
  Press({Scan(SCAN_DELETE)});
  EXPECT_EQ(Taken(), std::vector<UINT16>{kBootMenu});
  // The sum covers a stroke still in the script as well as one the keyboard has already buffered;
  // in both places it is unread.
  EXPECT_EQ(keys.Remaining() + keyboard.Buffered(), 1u);  // Del was never read
}

TEST_F(HotkeyDetection, ATakenHotkeyIsLaunchedOnceThroughLegacyInitAndAClearedScreen) {
  Boot();
  // Created after Boot so that the count starts with the launch.
  emulator::MilestoneHook hook;
  Press({Scan(SCAN_F5)});
  HotkeyLaunch();
  EXPECT_EQ(LegacyInitDispatches(hook), 1u);
  // Launching moves the node out of the taken state, which is why the second call below launches
  // nothing.
  EXPECT_EQ(Taken(), std::vector<UINT16>{});
  EXPECT_EQ(platform.Base().ConsoleText(), u" ");
  EXPECT_EQ(gClearScreens, 1u);

  EXPECT_EQ(HotkeyPollAndLaunch(keyboard.InputEx()), EFI_SUCCESS);
  EXPECT_EQ(LegacyInitDispatches(hook), 1u);
}

TEST_F(HotkeyDetection, WithoutATakenHotkeyLaunchDoesNothing) {
  Boot();
  emulator::MilestoneHook hook;
  // Having nothing to launch is reported as success, not as an error.
  EXPECT_EQ(HotkeyPollAndLaunch(keyboard.InputEx()), EFI_SUCCESS);
  EXPECT_EQ(LegacyInitDispatches(hook), 0u);
  EXPECT_EQ(gClearScreens, 0u);
}

TEST_F(HotkeyDetection, TheWaitNoticeReplacesThePromptAtTheSamePlaceOverTheRestoredBackground) {
  Boot();
  // Image 1 is 175 pixels wide and covers columns 10 to 184. Image 2 is 84 wide and ends at column
  // 93, so columns 94 to 184 show whether the background was put back.
  EXPECT_EQ(HotkeyDisplay(), EFI_SUCCESS);
  EXPECT_TRUE(PixelsEqual(screen.Picture(), BackgroundWithImage(1)));
  // Written for viewing by eye; no check reads it.
  screen.WritePng(::testing::TempDir() + "hotkey_prompt.png");

  Press({Scan(SCAN_F5)});
  // Image 2 is narrower: what image 1 covered beside it is the background again.
  EXPECT_TRUE(PixelsEqual(screen.Picture(), BackgroundWithImage(2)));
  // Fatal on a wrong count, because the lines below index both entries.
  ASSERT_EQ(platform.ImageDisplay().Draws().size(), 2u);
  const auto& draws = platform.ImageDisplay().Draws();
  EXPECT_EQ(draws[0].image_id, 1);
  EXPECT_EQ(draws[1].image_id, 2);
  EXPECT_EQ(draws[1].x, 10u);
  EXPECT_EQ(draws[1].y, kScreenHeight - 14 - 4);
  EXPECT_EQ(draws[1].mode, 9u);
}

TEST_F(HotkeyDetection, AfterTheRedrawFlagIsClearedTakingAHotkeyDrawsNothing) {
  Boot();
  HotkeyDisplay();
  HotkeySetImageRedraw(false);
  // Holds the prompt, so the final comparison proves that it was neither replaced nor erased.
  const auto shown = screen.Picture();
  Press({Scan(SCAN_F5)});
  EXPECT_EQ(Taken(), std::vector<UINT16>{kBootMenu});
  // The single draw is the prompt from HotkeyDisplay. The flag stops the wait notice only; the
  // hotkey is taken all the same.
  EXPECT_EQ(platform.ImageDisplay().Draws().size(), 1u);
  EXPECT_TRUE(PixelsEqual(screen.Picture(), shown));
}

TEST_F(HotkeyDetection, InDiagnosticSplashModeNoImageIsDrawnButTheHotkeyIsStillLaunched) {
  SYSTEM_CONFIGURATION system = {};
  system.UefiBootEnabled = 1;
  system.DiagnosticSplash = 1;
  Boot(system);
  emulator::MilestoneHook hook;
  HotkeyDisplay();
  Press({Scan(SCAN_F5)});
  // Without the prompt later polls go on examining the other hotkeys.
  Press({Scan(SCAN_DELETE)});
  EXPECT_EQ(Taken(), (std::vector<UINT16>{kSetup, kBootMenu}));
  EXPECT_TRUE(platform.ImageDisplay().Draws().empty());
  EXPECT_TRUE(PixelsEqual(screen.Picture(), background));
  HotkeyLaunch();
  // Both taken hotkeys are launched by the one call, each with its own dispatch.
  EXPECT_EQ(LegacyInitDispatches(hook), 2u);
}

TEST_F(HotkeyDetection, TheDisplayHotKeyTaskDrawsThePromptOnlyWithHotkeysOnAndWithoutFastBoot) {
  SYSTEM_CONFIGURATION system = {};
  system.UefiBootEnabled = 1;
  system.FastBoot = 1;
  Boot(system);
  mHotkeysEnabled = true;
  EXPECT_EQ(DisplayHotKey(nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(platform.ImageDisplay().Draws().empty()) << "fast boot";

  // Boot has already read the variable, so the copy in memory is changed instead. Draws accumulate
  // over the three calls, and only the last one meets both conditions.
  mSystemConfiguration.FastBoot = 0;
  mHotkeysEnabled = false;
  EXPECT_EQ(DisplayHotKey(nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(platform.ImageDisplay().Draws().empty()) << "hotkeys off";

  mHotkeysEnabled = true;
  EXPECT_EQ(DisplayHotKey(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(platform.ImageDisplay().Draws().size(), 1u);
}

TEST_F(HotkeyDetection, TheUcrSettingSuppressesThePrompt) {
  Boot(std::nullopt, 1);
  HotkeyDisplay();
  EXPECT_TRUE(platform.ImageDisplay().Draws().empty());
}

TEST_F(HotkeyDetection, AGraphicsOutputWithoutDevicePathIsNotDrawnOn) {
  Boot(std::nullopt, 0, false);
  // The search passes over an output without a device path, and HotkeyDisplay then has nothing to
  // draw on.
  EXPECT_EQ(HotkeyFindGraphicsOutput(), EFI_NOT_FOUND);
  HotkeyDisplay();
  EXPECT_TRUE(platform.ImageDisplay().Draws().empty());
  EXPECT_TRUE(PixelsEqual(screen.Picture(), background));
}

// Needs no fixture, as the function works on its two arguments alone. In the key data, bits 30 and
// 31 hold the key count, which must not affect the result: cases match with a count of 1. The
// lowest byte is the revision and has to be zero.
TEST(HotkeyModifiers, MatchOnlyTheExactModifiersOfTheKeyOption) {
  struct Case {
    const char* what;
    UINT32 shift_state;
    UINT32 key_data;
    bool match;
  };
  const Case cases[] = {
      {"no modifiers, no shift state", 0, 1u << 30, true},
      {"Ctrl by the right key", kValid | EFI_RIGHT_CONTROL_PRESSED, EFI_BOOT_KEY_CONTROL_PRESSED | 1u << 30, true},
      {"Shift held where none is wanted", kValid | EFI_LEFT_SHIFT_PRESSED, 1u << 30, false},
      {"modifiers without the valid bit count as none", EFI_LEFT_SHIFT_PRESSED, EFI_BOOT_KEY_SHIFT_PRESSED, false},
      {"Logo, Menu and SysReq", kValid | EFI_LEFT_LOGO_PRESSED | EFI_MENU_KEY_PRESSED | EFI_SYS_REQ_PRESSED,
       EFI_BOOT_KEY_LOGO_PRESSED | EFI_BOOT_KEY_MENU_PRESSED | EFI_BOOT_KEY_SYS_REQ_PRESSED, true},
      {"a revision in the key option never matches", 0, 0x01, false},
  };
  for (const Case& c : cases) {
    EFI_KEY_DATA key = {};
    key.KeyState.KeyShiftState = c.shift_state;
    // The key count may say 1 although no key follows; only the modifiers are compared here.
    EFI_KEY_OPTION option = {c.key_data, 0, 0};
    EXPECT_EQ(HotkeyModifiersMatch(&key, &option) != 0, c.match) << c.what;
  }
}

}  // namespace
}  // namespace bootmanager
