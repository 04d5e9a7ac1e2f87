/*
 * Tests how hotkeys are registered, checked for conflicts, replaced, removed and written to their
 * Key#### variables. The fixture first puts boot options 1 and 2 into the driver's list, because
 * registering a hotkey looks up its target there and stores the target's CRC. Register then passes
 * a raw key option to HotkeyRegister, and the tests compare both the list in memory and the
 * variable store. The two are checked separately since they can differ: removing a hotkey from the
 * list leaves its variable behind.
 */
#include <gtest/gtest.h>

#include "hotkeys/hotkey_table.h"
#include "tests/bootmanager/hotkeys/key_option_bytes.h"
#include "tests/support/emulated_platform.h"

namespace bootmanager {
namespace {

using namespace test;

constexpr UINT32 kCtrl = EFI_BOOT_KEY_CONTROL_PRESSED;
// UEFI scan codes, in which the function keys run on from F1 = 0x0B, so F9 is 0x0B + 8 = 0x13.
constexpr UINT16 kF9 = 0x13;
constexpr UINT16 kF10 = 0x14;

class HotkeyList : public ::testing::Test {
 protected:
  void SetUp() override {
    Option(1, LoadOptionValue(1, u"One", PciPath(1)));
    Option(2, LoadOptionValue(1, u"Two", PciPath(2)));
  }
  // Puts the option straight into the list, without the boot steps that would read it from
  // variables.
  void Option(UINT16 number, const Bytes& value) {
    LoadOptionRecord* record = nullptr;
    ASSERT_EQ(ParseLoadOption(value.size(), value.data(), number, LOAD_OPTION_TYPE_BOOT, &record), EFI_SUCCESS);
    ASSERT_EQ(InsertLoadOption(record), EFI_SUCCESS);
  }
  UINT32 CrcOf(UINT16 number) {
    UINT32 crc = 0;
    EXPECT_EQ(GetBootOptionCrc(number, &crc), EFI_SUCCESS);
    return crc;
  }
  // Takes the option by value because HotkeyRegister wants a pointer to non-const data. The buffer
  // is gone on return, so the list cannot rely on it afterwards.
  EFI_STATUS Register(UINT16 number, Bytes option, const HOTKEY_DISPLAY_RECORD* record = nullptr) {
    return HotkeyRegister(number, option.size(), reinterpret_cast<EFI_KEY_OPTION*>(option.data()), record);
  }
  std::vector<UINT16> HotkeyNumbers() {
    std::vector<UINT16> numbers;
    for (HOTKEY_NODE* n = HotkeyListHead(); n != nullptr; n = n->Next) numbers.push_back(n->Number);
    return numbers;
  }
  test_support::EmulatedPlatform platform;
};

TEST_F(HotkeyList, KeysConflictWhenOneSetHoldsTheOtherUnderTheSameModifiers) {
  ASSERT_EQ(Register(0, KeyOptionValue(0, 0, 1, {{kF9, 0}})), EFI_SUCCESS);
  struct Case {
    const char* what;
    Bytes candidate;
    bool conflicts;
  };
  // Conflict works in both directions, whichever set is the larger. A key is the pair of scan code
  // and character, so F9 with the character x is a different key. The empty set is contained in
  // every set, and a repeated key adds nothing to a set.
  const Case cases[] = {
      {"F9 + F10 holds F9", KeyOptionValue(0, 0, 2, {{kF9, 0}, {kF10, 0}}), true},
      {"the same key", KeyOptionValue(0, 0, 2, {{kF9, 0}}), true},
      {"Ctrl + F9: other modifiers", KeyOptionValue(kCtrl, 0, 2, {{kF9, 0}}), false},
      {"F10 alone", KeyOptionValue(0, 0, 2, {{kF10, 0}}), false},
      {"same scan code, other character", KeyOptionValue(0, 0, 2, {{kF9, u'x'}}), false},
      {"no keys: held by any set of the same modifiers", KeyOptionValue(0, 0, 2, {}), true},
      {"repeated key", KeyOptionValue(0, 0, 2, {{kF9, 0}, {kF9, 0}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HotkeyConflicts(reinterpret_cast<const EFI_KEY_OPTION*>(c.candidate.data()), kHotkeyCompareAll),
              c.conflicts);
    // The second argument is the number of a hotkey to leave out, as when that hotkey is being
    // replaced. Hotkey 0 is the only one listed, so nothing remains to conflict with.
    EXPECT_FALSE(HotkeyConflicts(reinterpret_cast<const EFI_KEY_OPTION*>(c.candidate.data()), 0));
  }
}

TEST_F(HotkeyList, RegisterTakesTheTargetsCrcAndStoresTheKeyOption) {
  struct Case {
    const char* what;
    UINT16 number;
    Bytes option;
    EFI_STATUS expected;
  };
  ASSERT_EQ(Register(0, KeyOptionValue(0, 0, 1, {{kF9, 0}})), EFI_SUCCESS);
  // 10 fixed bytes and 4 for each key make 18. Cut to 14 bytes, the value still announces two keys
  // but holds one.
  const Bytes twoKeys = KeyOptionValue(0, 0, 1, {{kF10, 0}, {1, 0}});
  const Case cases[] = {
      {"no keys", 5, KeyOptionValue(kCtrl, 0, 1, {}), EFI_INVALID_PARAMETER},
      {"key count past the size", 5, Bytes(twoKeys.begin(), twoKeys.begin() + 14), EFI_INVALID_PARAMETER},
      {"target missing", 5, KeyOptionValue(0, 0, 9, {{kF10, 0}}), EFI_NOT_FOUND},
      {"conflict with hotkey 0", 5, KeyOptionValue(0, 0, 2, {{kF9, 0}}), EFI_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Register(c.number, c.option), c.expected);
    // A refused registration changes neither the list nor the store.
    EXPECT_EQ(HotkeyNumbers(), (std::vector<UINT16>{0}));
    EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key0005"));
  }
  // Registered with a CRC of 0; the stored value carries the CRC of option 1 instead.
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0000"), KeyOptionValue(0, CrcOf(1), 1, {{kF9, 0}}));

  // Hotkey 10 is stored as Key000A, with upper-case digits.
  ASSERT_EQ(Register(10, KeyOptionValue(kCtrl, 0, 2, {{kF9, 0}})), EFI_SUCCESS);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key000A"), KeyOptionValue(kCtrl, CrcOf(2), 2, {{kF9, 0}}));
  EXPECT_EQ(platform.Variables().Find(u"Key000A", EFI_GLOBAL_VARIABLE_GUID)->attributes, 7u);
  UINT16 next = 0;
  ASSERT_EQ(HotkeyNextFreeNumber(&next), EFI_SUCCESS);
  // Numbers 1 to 9 are unused, yet the result is 11: gaps are not filled.
  EXPECT_EQ(next, 11);
}

TEST_F(HotkeyList, ReplacingAHotkeyKeepsItsPlace) {
  ASSERT_EQ(Register(0, KeyOptionValue(0, 0, 1, {{kF9, 0}})), EFI_SUCCESS);
  ASSERT_EQ(Register(1, KeyOptionValue(0, 0, 1, {{kF10, 0}})), EFI_SUCCESS);
  // Ctrl with F10 does not conflict with plain F10, so all three can stand side by side.
  ASSERT_EQ(Register(2, KeyOptionValue(kCtrl, 0, 1, {{kF10, 0}})), EFI_SUCCESS);
  // Hotkey 1 may take keys that conflict only with itself.
  ASSERT_EQ(Register(1, KeyOptionValue(0, 0, 2, {{kF10, 0}, {1, 0}})), EFI_SUCCESS);
  EXPECT_EQ(HotkeyNumbers(), (std::vector<UINT16>{0, 1, 2}));
  HOTKEY_NODE* node = nullptr;
  ASSERT_EQ(HotkeyFind(1, &node), EFI_SUCCESS);
  EXPECT_EQ(node->KeyOption->BootOption, 2);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0001"), KeyOptionValue(0, CrcOf(2), 2, {{kF10, 0}, {1, 0}}));

  ASSERT_EQ(HotkeyRemove(1), EFI_SUCCESS);
  EXPECT_EQ(HotkeyNumbers(), (std::vector<UINT16>{0, 2}));
  EXPECT_TRUE(GlobalExists(platform.Variables(), u"Key0001")) << "removing leaves the variable";
  EXPECT_EQ(HotkeyRemove(1), EFI_NOT_FOUND);
  // Works on the variable alone, and so succeeds after the node is gone.
  ASSERT_EQ(HotkeyDeleteKeyOption(1), EFI_SUCCESS);
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"Key0001"));
}

TEST_F(HotkeyList, DisplayRecordIsStoredBehindTheKeyOptionWithItsTexts) {
  CHAR16 prompt[] = u"F9 = USB HDD";
  CHAR16 optional[] = u"opt";
  HOTKEY_DISPLAY_RECORD record = {};
  record.Prompt = prompt;
  record.OptionalData = optional;
  record.Column = 16;
  record.Row = 24;
  record.Extra1 = 0x1111;
  record.Extra8 = 0x8888;
  record.Reserved[0] = 0xEE;  // never stored
  ASSERT_EQ(Register(3, KeyOptionValue(0, 0, 1, {{kF9, 0}}), &record), EFI_SUCCESS);
  const Bytes key = KeyOptionValue(0, CrcOf(1), 1, {{kF9, 0}});
  Bytes expected = Cat({key, DisplayRecordValue(key.size(), {u"F9 = USB HDD", {}, {}, u"opt", 16, 24})});
  // The record starts right behind the key option. Within it Extra1 lies at byte 48 and Extra8 at
  // byte 66, two bytes each. Reserved stays zero in the expected value although the caller filled
  // it.
  expected[key.size() + 48] = 0x11;
  expected[key.size() + 49] = 0x11;
  expected[key.size() + 66] = 0x88;
  expected[key.size() + 67] = 0x88;
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0003"), expected);
  // The node holds copies of the texts.
  HOTKEY_NODE* node = nullptr;
  ASSERT_EQ(HotkeyFind(3, &node), EFI_SUCCESS);
  // Changing the caller's text must not show through in the node.
  prompt[0] = u'X';
  EXPECT_EQ(std::u16string(node->DisplayRecord->Prompt), u"F9 = USB HDD");
  // A text that was not given stays null rather than becoming an empty string.
  EXPECT_EQ(node->DisplayRecord->Message, nullptr);
}

TEST_F(HotkeyList, StoringAnOptionRefreshesTheFirstHotkeyAimedAtIt) {
  ASSERT_EQ(Register(0, KeyOptionValue(0, 0, 1, {{kF9, 0}})), EFI_SUCCESS);
  ASSERT_EQ(Register(1, KeyOptionValue(0, 0, 1, {{kF10, 0}})), EFI_SUCCESS);
  const UINT32 old = CrcOf(1);
  const HeapPath path(PciPath(7));
  // Stores option 1 again with a new description and path, which changes its CRC.
  ASSERT_EQ(CreateLoadOption(1, LOAD_OPTION_TYPE_BOOT, 1, u"Changed", path.Path(), 0, nullptr, nullptr), EFI_SUCCESS);
  // The checks below tell the old CRC from the new one, so they mean something only if the two
  // differ.
  ASSERT_NE(CrcOf(1), old);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0000"), KeyOptionValue(0, CrcOf(1), 1, {{kF9, 0}}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0001"), KeyOptionValue(0, old, 1, {{kF10, 0}}));
  HOTKEY_NODE* second = nullptr;
  ASSERT_EQ(HotkeyFind(1, &second), EFI_SUCCESS);
  // The second hotkey keeps the old CRC in memory as well as in its variable.
  EXPECT_EQ(second->KeyOption->BootOptionCrc, old);
}

}  // namespace
}  // namespace bootmanager
