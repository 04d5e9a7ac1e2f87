/*
 * Tests what InitializeHotKey makes of the variable store at boot. A test sets up its variables,
 * and Boot then runs the steps in order: configuration, boot variables, load options, and last the
 * hotkeys, which need the options for their targets and CRCs. A missing BootOrder makes it a first
 * boot, on which default options and hotkeys are created; otherwise the stored Key#### values are
 * loaded and checked. Further tests cover default tables of their own, the published strings and
 * images with the VylHotkey variable that announces them, and running out of pool memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_packages.h"
#include "hotkeys/hotkey_table.h"
#include "options/essential_variables.h"
#include "options/load_option_lists.h"
#include "tables/default_load_option_table.h"
#include "tests/bootmanager/hotkeys/key_option_bytes.h"
#include "tests/support/driver_lists.h"
#include "tests/support/emulated_platform.h"
#include "uefi/protocols/hii_string.h"

namespace bootmanager {
namespace {

using namespace test;

constexpr UINT32 kNv = 7;
// VylHotkey is stored under this vendor GUID, not under the global one that the Boot#### and
// Key#### variables use.
constexpr EFI_GUID kVylHotkeyGuid = {0x4650C401, 0x93F1, 0x4AEB, {0xB8, 0x7D, 0xC8, 0x20, 0x4C, 0x04, 0x7D, 0xEC}};

class InitializeHotkeys : public ::testing::Test {
 protected:
  void SetUp() override { platform.InstallAll(); }
  void TearDown() override { FreeEssentialVariableList(); }
  void Set(const std::u16string& name, const Bytes& value) {
    ASSERT_EQ(platform.Variables().Set(name, EFI_GLOBAL_VARIABLE_GUID, kNv, value), EFI_SUCCESS);
  }
  // The steps of the main sequence up to the hotkeys.
  void Boot() {
    // The order matters: the load options depend on the variables discovered before them, and each
    // hotkey is matched to an option that must already exist.
    ReadPlatformBootConfiguration();
    DiscoverBmEssentialVariable();
    InitializeLoadOptions();
    InitializeHotKey(nullptr);
  }
  // Valid only after Boot has built the option list. For an unknown number the test is marked as
  // failed and 0 is returned.
  UINT32 CrcOf(UINT16 number) {
    UINT32 crc = 0;
    EXPECT_EQ(GetBootOptionCrc(number, &crc), EFI_SUCCESS);
    return crc;
  }
  std::vector<UINT16> HotkeyNumbers() {
    std::vector<UINT16> numbers;
    for (HOTKEY_NODE* n = HotkeyListHead(); n != nullptr; n = n->Next) numbers.push_back(n->Number);
    return numbers;
  }
  test_support::EmulatedPlatform platform;
};

// One row of the expected first boot. The target is a boot option number, and the texts and
// position belong to the display record stored behind the key option.
struct DefaultHotkey {
  UINT16 number;
  UINT16 target;
  UINT32 modifiers;
  // Holds either a scan code or a character, with the other part 0.
  Key key;
  const char16_t* prompt;
  const char16_t* message;
  UINT64 column, row;
};

TEST_F(InitializeHotkeys, FirstBootStoresTheDefaultHotkeysAimedAtTheDefaultOptions) {
  Boot();
  // Hotkey numbers run on without gaps while the targets jump: hotkey 4 aims at option 0x05 and
  // hotkey 5 at 0x07.
  const DefaultHotkey expected[] = {
      {0, 0x00, 0, {0x08, 0}, u"DEL = Setup", u"Entering Setup", 1, 23},
      {1, 0x01, 0, {0x0F, 0}, u"F5 = Boot Menu", u"Entering Boot Menu", 16, 23},
      // The space bar, not Escape.
      {2, 0x02, 0, {0, 0x20}, u"ESC = Diagnostic Splash", u"Show Diagnostic Splash", 54, 23},
      {3, 0x03, 0, {0x13, 0}, u"F9 = USB HDD", u"Boot from USB HDD", 16, 24},
      {4, 0x05, 0, {0x14, 0}, u"F10 = USB FLOPPY", u"Boot from USB FLOPPY", 34, 23},
      {5, 0x07, 0, {0x0D, 0}, u"F3 = CD-ROM", u"Boot from CD-ROM", 1, 24},
      {6, 0x0F, 0, {0x15, 0}, u"                         ", u"Entering Internal Shell", 54, 24},
      {7, 0x10, 0, {0x16, 0}, u"F12 = Legacy PXE", u"Boot from Legacy PXE", 34, 24},
      {8, 0x14, EFI_BOOT_KEY_CONTROL_PRESSED, {0, 0x10}, u"Ctrl-P = MEBx Menu", u"Entering MEBx", 1, 23},
      {9, 0x15, EFI_BOOT_KEY_CONTROL_PRESSED | EFI_BOOT_KEY_ALT_PRESSED, {0x0B, 0}, u"Alt-Ctrl-F1 = CIRA Menu",
       u"Entering CIRA Setup menu", 1, 23},
  };
  std::vector<UINT16> numbers;
  for (const DefaultHotkey& e : expected) {
    SCOPED_TRACE(e.number);
    numbers.push_back(e.number);
    const Bytes key = KeyOptionValue(e.modifiers, CrcOf(e.target), e.target, {e.key});
    // The text offsets in the record count from the start of the whole variable, so the builder
    // needs the size of the key option in front of it.
    const Bytes value = Cat({key, DisplayRecordValue(key.size(), {e.prompt, e.message, {}, {}, e.column, e.row})});
    std::u16string name = u"Key0000";
    // Index 6 is the last digit of the name; this is enough because the expected numbers end at 9.
    name[6] = static_cast<char16_t>(u'0' + e.number);
    EXPECT_EQ(GlobalValue(platform.Variables(), name), value);
  }
  EXPECT_EQ(HotkeyNumbers(), numbers);
  // The ten defaults end at Key0009, so this would be an eleventh.
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key000A"));
}

// Key#### can be written by the operating system. A value too short for
// its keys, or in conflict with an earlier hotkey, is deleted; a display
// record whose texts do not lie inside the value is dropped and the hotkey
// kept, since the keys and target are sound. Every other variable stays.
TEST_F(InitializeHotkeys, StoredKeyOptionsAreLoadedKeptWithoutRecordOrDeleted) {
  // The CRC 0x1234 is made up and does not belong to option 1. The value must still load and stay
  // as it is, so a differing CRC neither rejects a hotkey nor causes a rewrite.
  const Bytes key = KeyOptionValue(0, 0x1234, 1, {{0x13, 0}});
  const Bytes record = DisplayRecordValue(key.size(), {u"Prompt", u"Message", {}, {}, 3, 4});
  // Overwrites one 8-byte text offset of an otherwise good value; slot is its byte position within
  // the record.
  auto withSlot = [&](size_t slot, UINT64 offset) {
    Bytes value = Cat({key, record});
    std::memcpy(value.data() + key.size() + slot, &offset, 8);
    return value;
  };
  enum Outcome { kLoadedWithRecord, kLoadedWithoutRecord, kDeleted };
  struct Case {
    const char* what;
    Bytes value;
    Outcome outcome;
  };
  const Bytes full = Cat({key, record});
  const Bytes twoKeys = KeyOptionValue(0, 0, 1, {{0x13, 0}, {0x14, 0}});
  // The key option is 14 bytes: 10 fixed and 4 for its key. Hence 8 bytes miss the fixed part, and
  // a two-key value cut to 14 lacks its second key. Offset 14 + 73 = 87 lies inside the value but
  // is odd, so no 16-bit text can start there. The huge offset is 2^64 - 2: it is even, and adding
  // a length to it would wrap round to a small number.
  const Case cases[] = {
      {"key option and record", full, kLoadedWithRecord},
      {"key option only, as other components write it", key, kLoadedWithoutRecord},
      {"shorter than the fixed part", Bytes(key.begin(), key.begin() + 8), kDeleted},
      {"key count runs past the value", Bytes(twoKeys.begin(), twoKeys.begin() + 14), kDeleted},
      {"record cut short", Bytes(full.begin(), full.begin() + key.size() + 40), kLoadedWithoutRecord},
      {"text offset past the value", withSlot(0, full.size() + 2), kLoadedWithoutRecord},
      {"text offset inside the key option", withSlot(8, 4), kLoadedWithoutRecord},
      {"odd text offset", withSlot(0, key.size() + 73), kLoadedWithoutRecord},
      {"last text without terminator", Bytes(full.begin(), full.end() - 2), kLoadedWithoutRecord},
      {"huge offset", withSlot(32, ~0ull - 1), kLoadedWithoutRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty list and store.
    test_support::ReleaseDriverLists();
    // Setting a variable with no data deletes it.
    for (const std::u16string name : {u"Key0004", u"BootOrder", u"Boot0001"})
      platform.Variables().Set(name, EFI_GLOBAL_VARIABLE_GUID, kNv, {});
    // With BootOrder present this is not a first boot, so no default hotkey can mix with the
    // stored one.
    Set(u"BootOrder", U16s({1}));
    Set(u"Boot0001", LoadOptionValue(1, u"One", PciPath(1)));
    Set(u"Key0004", c.value);
    const Bytes bootBefore = GlobalValue(platform.Variables(), u"Boot0001");
    Boot();
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Boot0001"), bootBefore);
    EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder"), U16s({1}));
    if (c.outcome == kDeleted) {
      EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key0004"));
      EXPECT_TRUE(HotkeyNumbers().empty());
      continue;
    }
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0004"), c.value) << "loading writes nothing";
    ASSERT_EQ(HotkeyNumbers(), (std::vector<UINT16>{4}));
    const HOTKEY_NODE* node = HotkeyListHead();
    // The size remains that of the whole stored value even when its display record was dropped.
    EXPECT_EQ(node->Size, c.value.size());
    EXPECT_EQ(node->DisplayRecord != nullptr, c.outcome == kLoadedWithRecord);
    if (node->DisplayRecord != nullptr) {
      EXPECT_EQ(std::u16string(node->DisplayRecord->Prompt), u"Prompt");
      EXPECT_EQ(std::u16string(node->DisplayRecord->Message), u"Message");
      EXPECT_EQ(node->DisplayRecord->Row, 4u);
    }
  }
}

TEST_F(InitializeHotkeys, ConflictingStoredHotkeyIsDeletedAndNoDefaultsJoinAStoredList) {
  Set(u"BootOrder", U16s({1}));
  Set(u"Boot0001", LoadOptionValue(1, u"One", PciPath(1)));
  Set(u"Key0000", KeyOptionValue(0, 0, 1, {{0x13, 0}}));
  // F9 with F10 contains the F9 of Key0000 under the same modifiers. The lower number is already
  // in the list, so this one loses and its variable is deleted.
  Set(u"Key0001", KeyOptionValue(0, 0, 1, {{0x13, 0}, {0x14, 0}}));
  // The same key as Key0000, but with Ctrl held, and therefore no conflict.
  Set(u"Key0002", KeyOptionValue(EFI_BOOT_KEY_CONTROL_PRESSED, 0, 1, {{0x13, 0}}));
  Boot();
  EXPECT_EQ(HotkeyNumbers(), (std::vector<UINT16>{0, 2}));
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key0001"));
  EXPECT_TRUE(GlobalExists(platform.Variables(), u"Key0002"));
}

TEST_F(InitializeHotkeys, StoredKey0000OnAFirstBootKeepsEveryDefaultOut) {
  // "BootOrder" is missing: the default options are created, but every
  // default hotkey is tried as number 0, which is in use.
  Set(u"Key0000", KeyOptionValue(0, 0, 0, {{0x3B, 0}}));
  Boot();
  // Scan code 0x3B is used by no default hotkey, so it is the number and not a key conflict that
  // keeps the defaults out.
  EXPECT_EQ(HotkeyNumbers(), (std::vector<UINT16>{0}));
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key0001"));
}

TEST_F(InitializeHotkeys, DefaultRowsWithoutAMatchingOptionOrKeysYieldNoHotkey) {
  // A Boot0000 "Setup" with another path exists, and no first boot happens.
  Set(u"BootOrder", U16s({0}));
  // Shares the description of a default row but not its device path; the description alone does
  // not make the option that row's target.
  Set(u"Boot0000", LoadOptionValue(0x100, u"Setup", PciPath(1)));
  Boot();
  EXPECT_TRUE(HotkeyNumbers().empty());
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key0000"));
}

TEST_F(InitializeHotkeys, KeyNameTextIsTurnedIntoTheKeyByThePlatform) {
  EFI_KEY_DATA ctrlQ = {};
  ctrlQ.Key.UnicodeChar = u'q';
  // The left Ctrl and right Shift reported here must end up in the key option as plain Ctrl and
  // Shift, which know no side.
  ctrlQ.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_SHIFT_PRESSED;
  platform.KeyNames().SetKey(u"Ctrl-Shift-Q", ctrlQ);
  const DEFAULT_LOAD_OPTION_ROW rows[] = {
      {0, u"Named", u"PciRoot(0x0)/Pci(0x1,0x0)", 0, 1, nullptr, nullptr, 0, 0, 0, {}, nullptr, u"Ctrl-Shift-Q",
       0, 0, 0, 0, 0, 0, 0, 0},
      {0, u"Keyless", u"PciRoot(0x0)/Pci(0x2,0x0)", 0, 1, nullptr, nullptr, 0, 0, 0, {}, nullptr, nullptr,
       0x77, 0, 0, 0, 0, 0, 0, 0},
      {1, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, {}, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  // The count of 3 includes the closing row, the one whose first field is 1.
  const DefaultLoadOptionTableView table = {rows, 3, 'N', nullptr, 0};
  mDefaultLoadOptionTable = &table;
  Boot();
  // The table is a local variable, so the global pointer has to be set back before the test
  // returns.
  mDefaultLoadOptionTable = &DefaultLoadOptionTable;
  // The name was asked for exactly once; the row without a key name asks for nothing.
  EXPECT_EQ(platform.KeyNames().NamesAsked(), (std::vector<std::u16string>{u"Ctrl-Shift-Q"}));
  const Bytes key = KeyOptionValue(EFI_BOOT_KEY_CONTROL_PRESSED | EFI_BOOT_KEY_SHIFT_PRESSED, CrcOf(0), 0, {{0, u'q'}});
  // No prompt, message or extra field: no display record.
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0000"), key);
  // The row without keys and modifiers yields none, extra fields or not.
  EXPECT_EQ(HotkeyNumbers(), (std::vector<UINT16>{0}));
}

TEST_F(InitializeHotkeys, ExtraFieldsOfADefaultRowAreStoredInItsDisplayRecord) {
  // Each extra field has its own value, so a swapped or misplaced field shows up in the
  // comparison.
  const DEFAULT_LOAD_OPTION_ROW rows[] = {
      {0, u"Extras", u"PciRoot(0x0)/Pci(0x1,0x0)", 0, 1, nullptr, nullptr, 5, 6, 0, {{0x13, 0}}, nullptr,
       nullptr, 0x1111, 0x2222, 0x33333333, 0x4444, 0x5555, 0x66666666, 0x7777, 0x8888},
      {1, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0, {}, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  const DefaultLoadOptionTableView table = {rows, 2, 'N', nullptr, 0};
  mDefaultLoadOptionTable = &table;
  Boot();
  mDefaultLoadOptionTable = &DefaultLoadOptionTable;
  const Bytes key = KeyOptionValue(0, CrcOf(0), 0, {{0x13, 0}});
  Bytes record = DisplayRecordValue(key.size(), {{}, {}, {}, {}, 5, 6});
  // The eight fields take 2, 2, 4, 2, 2, 4, 2 and 2 bytes, 20 in all, and fill bytes 48 to 67 of
  // the record. In every value the bytes are alike, so byte order plays no part.
  const Bytes extras = Cat({U16s({0x1111, 0x2222}), BytesOf("\x33\x33\x33\x33", 4), U16s({0x4444, 0x5555}),
                            BytesOf("\x66\x66\x66\x66", 4), U16s({0x7777, 0x8888})});
  std::copy(extras.begin(), extras.end(), record.begin() + 48);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0000"), Cat({key, record}));
}

TEST_F(InitializeHotkeys, PublishesTheStringsAndImagesAndAnnouncesThemInVylHotkey) {
  Boot();
  ASSERT_NE(mHotkeyStringHandle, nullptr);
  const emulator::HiiPackageList* strings = platform.HiiDatabase().Find(mHotkeyStringHandle);
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(std::memcmp(&strings->guid, &HOTKEY_STRING_PACKAGE_LIST_GUID, sizeof(EFI_GUID)), 0);

  // Read back through the protocol, as other firmware components do.
  EFI_HII_STRING_PROTOCOL* hii = platform.HiiDatabase().StringProtocol();
  CHAR8 languages[128];
  UINTN languagesSize = sizeof(languages);
  ASSERT_EQ(hii->GetLanguages(hii, mHotkeyStringHandle, languages, &languagesSize), EFI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(languages)), "en-US;fr-FR;ja-JP;ko-KR;zh-CHT;zh-CHS;ru-RU");
  // Returns the protocol's own status and leaves the text untouched on an error, so the cases
  // below can check both.
  auto get = [&](const char* language, EFI_STRING_ID id, std::u16string* text) {
    CHAR16 buffer[128];
    UINTN size = sizeof(buffer);
    const EFI_STATUS status =
        hii->GetString(hii, reinterpret_cast<const CHAR8*>(language), mHotkeyStringHandle, id, buffer, &size, nullptr);
    if (!EFI_ERROR(status)) *text = buffer;
    return status;
  };
  // A reader's language fall-back: the first language of the list, which
  // defines every id.
  auto read = [&](const char* language, EFI_STRING_ID id) {
    std::u16string text;
    if (EFI_ERROR(get(language, id, &text))) get("en-US", id, &text);
    return text;
  };
  struct Case {
    const char* language;
    EFI_STRING_ID id;
    EFI_STATUS status;
    std::u16string text;
  };
  // Two kinds of missing string are told apart. Id 4 exists in English but not in Russian, which
  // gives EFI_INVALID_LANGUAGE; id 43 exists in no language, which gives EFI_NOT_FOUND. English id
  // 8 is defined but empty and therefore succeeds.
  const Case cases[] = {
      {"en-US", 1, EFI_SUCCESS, u"English"},
      {"en-US", 4, EFI_SUCCESS, u"F5 = Boot Menu    "},
      {"en-US", 8, EFI_SUCCESS, u""},
      {"en-US", 42, EFI_SUCCESS, u"Current setting only supports UEFI OS.\r\r\n Load CSM modules in next boot?"},
      {"en-US", 43, EFI_NOT_FOUND, u""},
      {"fr-FR", 1, EFI_SUCCESS, u"Français"},
      {"fr-FR", 41, EFI_INVALID_LANGUAGE, u""},
      {"ja-JP", 1, EFI_SUCCESS, u"日本語"},
      {"ko-KR", 1, EFI_SUCCESS, u"한국말"},
      {"zh-CHT", 1, EFI_SUCCESS, u"繁體中文"},
      {"zh-CHS", 8, EFI_INVALID_LANGUAGE, u""},
      {"zh-CHS", 41, EFI_SUCCESS, u"启动管理器"},
      {"ru-RU", 1, EFI_SUCCESS, u"русский"},
      {"ru-RU", 4, EFI_INVALID_LANGUAGE, u""},
      {"de-DE", 1, EFI_INVALID_LANGUAGE, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.id));
    std::u16string text;
    EXPECT_EQ(get(c.language, c.id, &text), c.status);
    EXPECT_EQ(text, c.text);
  }
  // A reader that falls back to English gets a text for ids the other language lacks, and for a
  // language that is not in the list at all.
  EXPECT_EQ(read("ru-RU", 4), u"F5 = Boot Menu    ");
  EXPECT_EQ(read("fr-FR", 41), u"Boot Manager");
  EXPECT_EQ(read("de-DE", 5), u"Entering Boot Menu");
  EXPECT_EQ(read("fr-FR", 5), u"Entrée dans le menu de démarrage");

  // The image package, registered through the display protocol.
  ASSERT_EQ(platform.ImageDisplay().Registered(), (std::vector<EFI_HII_HANDLE>{mHotkeyImageHandle}));
  const auto prompt = platform.HiiImages().Find(mHotkeyImageHandle, 1);
  const auto wait = platform.HiiImages().Find(mHotkeyImageHandle, 2);
  ASSERT_TRUE(prompt && wait);
  EXPECT_EQ(prompt->width, 175);
  EXPECT_EQ(prompt->height, 14);
  EXPECT_EQ(wait->width, 84);
  EXPECT_EQ(wait->height, 14);
  for (const auto* image : {&*prompt, &*wait}) {
    size_t ground = 0;
    size_t ink = 0;
    for (size_t i = 0; i < image->bgr.size(); i += 3) {
      if (image->bgr[i] == 192 && image->bgr[i + 1] == 192 && image->bgr[i + 2] == 192) ++ground;
      if (image->bgr[i] < 96) ++ink;
    }
    EXPECT_EQ(image->bgr[0], 192) << "light grey ground";
    EXPECT_GT(ink, 100u) << "dark text on it";
    // Each pixel is either ground or ink, with no shade in between: the two counts add up to the
    // number of pixels.
    EXPECT_EQ(ground + ink, image->bgr.size() / 3);
  }

  const emulator::Variable* vyl = platform.Variables().Find(u"VylHotkey", kVylHotkeyGuid);
  ASSERT_NE(vyl, nullptr);
  EXPECT_EQ(vyl->attributes, 7u);
  // The 48 bytes are the 16-bit values 1 and 2, four zero bytes, the image handle at byte 8, the
  // address of the image protocol at byte 16, and 24 zero bytes.
  Bytes expected = Cat({U16s({1, 2}), Bytes(4, 0), U64(reinterpret_cast<UINT64>(mHotkeyImageHandle)),
                        U64(reinterpret_cast<UINT64>(mHotkeyHiiImage)), Bytes(24, 0)});
  EXPECT_EQ(vyl->data, expected);
  EXPECT_EQ(mHotkeyHiiImage, platform.HiiImages().Protocol());
}

TEST_F(InitializeHotkeys, VylHotkeyKeepsWhatItDoesNotOwn) {
  Bytes stored(48);
  // Every byte differs, from 0xA0 to 0xCF, so a kept byte that moved would be noticed.
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<UINT8>(0xA0 + i);
  ASSERT_EQ(platform.Variables().Set(u"VylHotkey", kVylHotkeyGuid, kNv, stored), EFI_SUCCESS);
  Boot();
  const Bytes value = platform.Variables().Find(u"VylHotkey", kVylHotkeyGuid)->data;
  ASSERT_EQ(value.size(), 48u);
  // Bytes 4 to 7 and everything from byte 24 on are carried over; the driver writes bytes 0 to 3
  // and the two addresses at 8 to 23.
  EXPECT_EQ(Bytes(value.begin() + 4, value.begin() + 8), Bytes(stored.begin() + 4, stored.begin() + 8));
  EXPECT_EQ(Bytes(value.begin() + 24, value.end()), Bytes(stored.begin() + 24, stored.end()));
  EXPECT_EQ(Bytes(value.begin(), value.begin() + 4), U16s({1, 2}));

  // Too short to hold the addresses: started afresh.
  ASSERT_EQ(platform.Variables().Set(u"VylHotkey", kVylHotkeyGuid, kNv, Bytes(20, 0xFF)), EFI_SUCCESS);
  InitializeHotKey(nullptr);
  EXPECT_EQ(platform.Variables().Find(u"VylHotkey", kVylHotkeyGuid)->data.size(), 48u);
}

// The handles made for the string packages carry a pool device path for the
// life of the driver (also when the packages could not be built after it):
// handed back here so that the pool count shows only what a run leaked.
void ReleaseVendorHandlePaths(EFI_BOOT_SERVICES* bs) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  // The search also fails when no handle carries a device path, and then there is nothing to hand
  // back.
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &EFI_DEVICE_PATH_PROTOCOL_GUID, nullptr, &count, &handles)))
    return;
  for (UINTN i = 0; i < count; ++i) {
    VOID* path = nullptr;
    ASSERT_EQ(bs->HandleProtocol(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path), EFI_SUCCESS);
    // Uninstalled before it is freed, so that no handle is left pointing at released memory.
    ASSERT_EQ(bs->UninstallProtocolInterface(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, path), EFI_SUCCESS);
    bs->FreePool(path);
  }
  // The caller of LocateHandleBuffer owns the returned array and has to free it.
  bs->FreePool(handles);
}

TEST_F(InitializeHotkeys, OutOfPoolAtAnyAllocationLeavesNoPoolBehind) {
  // A second boot: the stored hotkeys are loaded again, as in every run below.
  Boot();
  emulator::MemoryServices& memory = platform.Base().Emulator().Memory();
  // Runs one boot in which the given allocation of InitializeHotKey fails, and returns how many
  // allocations that call attempted. Passing 0 lets every allocation succeed.
  auto run = [&](UINT64 failing) {
    test_support::ReleaseDriverLists();
    ReleaseVendorHandlePaths(platform.BootServices());
    ReadPlatformBootConfiguration();
    DiscoverBmEssentialVariable();
    InitializeLoadOptions();
    // Counted after the options are loaded, so that only what InitializeHotKey leaves behind can
    // change the number.
    const size_t live = platform.LivePoolBuffers();
    if (failing != 0) memory.FailNthAllocation(failing);
    const UINT64 before = memory.AllocationAttempts();
    // Success is expected even with a failed allocation: the hotkeys then come up with something
    // left out instead of stopping the boot.
    EXPECT_EQ(InitializeHotKey(nullptr), EFI_SUCCESS);
    // Switched off before the cleanup, whose own allocations must succeed for the count to be
    // right.
    memory.StopFailingAllocations();
    const UINT64 attempts = memory.AllocationAttempts() - before;
    ReleaseVendorHandlePaths(platform.BootServices());
    // The hotkey list is the driver's; anything else that stayed is a leak.
    while (HotkeyListHead() != nullptr) HotkeyRemove(HotkeyListHead()->Number);
    EXPECT_EQ(platform.LivePoolBuffers(), live);
    return attempts;
  };
  // The undisturbed run supplies the upper bound, so each allocation it makes is failed once in
  // the loop.
  const UINT64 attempts = run(0);
  ASSERT_GT(attempts, 0u);
  bool imageLeftOut = false;
  for (UINT64 n = 1; n <= attempts; ++n) {
    SCOPED_TRACE(n);
    // Registrations add up over all runs, so only a comparison with the count before this run
    // tells whether it added one.
    const size_t registered = platform.ImageDisplay().Registered().size();
    // Cleared so that the handle of the run before cannot pass for one made in this run.
    mHotkeyImageHandle = nullptr;
    run(n);
    if (platform.ImageDisplay().Registered().size() == registered) {
      // The image package could not be drawn: nothing was registered, and
      // the announcement carries a null handle.
      imageLeftOut = true;
      EXPECT_EQ(mHotkeyImageHandle, nullptr);
      const Bytes vyl = platform.Variables().Find(u"VylHotkey", kVylHotkeyGuid)->data;
      EXPECT_EQ(Bytes(vyl.begin() + 8, vyl.begin() + 16), U64(0));
    }
  }
  // Makes sure that at least one of the failures really hit the image package and the branch above
  // was checked.
  EXPECT_TRUE(imageLeftOut);
}

}  // namespace
}  // namespace bootmanager
