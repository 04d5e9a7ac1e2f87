/*
 * Checks how Boot####, Key#### and Driver#### variables are collected into a global list and how
 * their numbers are saved for a later S4 resume. DiscoverBmEssentialVariable fills the list either
 * by walking the variable store or, on a resume, from the saved numbers. Collected copies the list
 * into plain values for comparison, and SavedNames reads the saved variable. The fixture frees the
 * list after every test before it counts live pool buffers.
 */
#include "options/essential_variables.h"

#include <gtest/gtest.h>

#include "core/bds_entry.h"
#include "tests/bootmanager/options/load_option_bytes.h"
#include "tests/support/emulated_platform.h"

namespace bootmanager {
namespace {

using namespace test;

// Any GUID but the EFI global one: an option name stored under it must not be collected.
constexpr EFI_GUID kOtherVendor = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// The sum of the non-volatile (1), boot service (2) and runtime access (4) attribute bits.
constexpr UINT32 kNv = 7;

// Holds copies of a record's name and data, so it stays valid after the list is freed.
struct Found {
  UINT8 kind;
  UINT16 number;
  std::u16string name;
  Bytes data;
  bool operator==(const Found&) const = default;
};

std::vector<Found> Collected() {
  EssentialVariableRecord* head = nullptr;
  EXPECT_EQ(GetEssentialVariableList(&head), EFI_SUCCESS);
  std::vector<Found> found;
  for (; head != nullptr; head = head->Next)
    found.push_back({head->Kind, head->Number, head->Name, BytesOf(head->Data, head->DataSize)});
  return found;
}

class EssentialVariables : public ::testing::Test {
 protected:
  void Set(const std::u16string& name, const Bytes& value, const EFI_GUID& guid = EFI_GLOBAL_VARIABLE_GUID) {
    ASSERT_EQ(platform.Variables().Set(name, guid, kNv, value), EFI_SUCCESS);
  }
  Bytes SavedNames() {
    const emulator::Variable* v = platform.Variables().Find(u"BmEssentialVariableNames", BOOT_MANAGER_VARIABLE_GUID);
    // An absent variable reads as empty. The two need no telling apart, because writing an empty
    // value deletes a variable.
    return v == nullptr ? Bytes{} : v->data;
  }
  void DeleteSavedNames() {
    // A write without data is a delete. The status is ignored, since the variable may not exist.
    platform.Variables().Set(u"BmEssentialVariableNames", BOOT_MANAGER_VARIABLE_GUID, kNv, {});
  }
  void TearDown() override {
    // The records live in pool, so they must go before the leak check on the next line.
    FreeEssentialVariableList();
    EXPECT_EQ(platform.LivePoolBuffers(), 0u);
  }
  test_support::EmulatedPlatform platform;
};

TEST_F(EssentialVariables, NamesMatchAPrefixAndExactlyFourHexDigits) {
  struct Case {
    const char16_t* prefix;
    const char16_t* name;
    bool matches;
    UINT16 number;
  };
  // Hex digits may be of either case, but the prefix may not: boot0001 fails. Rows that do not
  // match leave the number out, as it is not compared for them.
  const Case cases[] = {
      {u"Boot", u"Boot0001", true, 1},   {u"Boot", u"Boot000a", true, 10}, {u"Boot", u"BootFFFF", true, 0xFFFF},
      {u"Key", u"Key00Ab", true, 0xAB},  {u"Boot", u"BootOrder", false},   {u"Boot", u"Boot1", false},
      {u"Boot", u"Boot00001", false},    {u"Boot", u"Boot", false},        {u"Boot", u"boot0001", false},
      {u"Boot", u"Boot00G1", false},     {u"Boot", u"", false},            {u"Driver", u"Boot0001", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    UINT16 number = 0;
    EXPECT_EQ(MatchOptionVariableName(c.prefix, c.name, &number), c.matches);
    if (c.matches) EXPECT_EQ(number, c.number);
  }
}

TEST_F(EssentialVariables, FullWalkCollectsOptionVariablesAndSavesTheirNumbers) {
  Set(u"Boot0000", {1});
  // Has the Boot prefix but no four hex digits behind it, so it must not become a record.
  Set(u"BootOrder", U16s({0, 1}));
  Set(u"Boot0001", {2, 2});
  Set(u"Boot0002", {3}, kOtherVendor);
  Set(u"Key0000", {4});
  Set(u"Boot1", {5});
  Set(u"Driver0003", {6});
  ASSERT_EQ(DiscoverBmEssentialVariable(), EFI_NOT_FOUND) << "the walk ends at the end of the store";
  const std::vector<Found> expected = {
      {kEssentialBoot, 0, u"Boot0000", {1}},
      {kEssentialBoot, 1, u"Boot0001", {2, 2}},
      {kEssentialKey, 0, u"Key0000", {4}},
      {kEssentialDriver, 3, u"Driver0003", {6}},
  };
  EXPECT_EQ(Collected(), expected);
  // Three groups in the order Boot, Key, Driver, each a count followed by its numbers: 2 {0, 1}, 1
  // {0}, 1 {3}. The order is fixed by kind, so Driver comes last here as it does in the layout.
  EXPECT_EQ(SavedNames(), U16s({2, 0, 1, 1, 0, 1, 3}));
}

TEST_F(EssentialVariables, EmptyStoreDeletesTheSavedNames) {
  Set(u"BootOrder", U16s({1}));
  // Three zero counts form a well-formed list of nothing; with no options found it has to be
  // deleted, not kept.
  ASSERT_EQ(platform.Variables().Set(u"BmEssentialVariableNames", BOOT_MANAGER_VARIABLE_GUID, kNv, U16s({0, 0, 0})),
            EFI_SUCCESS);
  DiscoverBmEssentialVariable();
  EXPECT_TRUE(Collected().empty());
  EXPECT_TRUE(SavedNames().empty());
}

TEST_F(EssentialVariables, S4ResumeReadsTheSavedNamesInsteadOfWalking) {
  Set(u"Boot0005", {1});
  Set(u"Key0002", {2});
  Set(u"Driver0001", {3});
  // One number per group: Boot 5, Key 2, Driver 1.
  ASSERT_EQ(platform.Variables().Set(u"BmEssentialVariableNames", BOOT_MANAGER_VARIABLE_GUID, kNv,
                                     U16s({1, 5, 1, 2, 1, 1})),
            EFI_SUCCESS);
  mBootMode = BOOT_ON_S4_RESUME;
  const auto before = platform.Variables().Counters();
  ASSERT_EQ(DiscoverBmEssentialVariable(), EFI_SUCCESS);
  // The counters show that the resume path was taken: no walk over the names and no rewrite of the
  // saved list.
  EXPECT_EQ(platform.Variables().Counters().name_walks, before.name_walks);
  EXPECT_EQ(platform.Variables().Counters().writes, before.writes);
  const std::vector<Found> expected = {
      {kEssentialBoot, 5, u"Boot0005", {1}},
      {kEssentialKey, 2, u"Key0002", {2}},
      {kEssentialDriver, 1, u"Driver0001", {3}},
  };
  EXPECT_EQ(Collected(), expected);
}

// On an S4 resume a saved list that cannot be used makes the boot walk the
// store, which rewrites the list from what it found.
TEST_F(EssentialVariables, S4ResumeWalksWhenTheSavedNamesCannotBeUsed) {
  struct Case {
    const char* what;
    bool present;
    Bytes saved;
  };
  // The values break the count-then-numbers layout in different places. {3, 0} promises three Boot
  // numbers and holds one, and the five single bytes stop in the middle of the Key count. {1, 0,
  // 0, 0, 9} is complete after four values, so the 9 is left over. The Key 7 row is well formed
  // but names a variable that is not in the store.
  const Case cases[] = {
      {"no saved list", false, {}},
      {"a listed Key#### is gone", true, U16s({1, 0, 1, 7, 0})},
      {"Boot count runs past the value", true, U16s({3, 0})},
      {"Driver count runs past the value", true, U16s({1, 0, 0, 2, 4})},
      {"count cut off", true, Bytes{1, 0, 0, 0, 0}},
      {"bytes behind the last group", true, U16s({1, 0, 0, 0, 9})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the list and the saved value outlive a loop pass, so they are cleared to keep one case
    // from affecting the next.
    FreeEssentialVariableList();
    DeleteSavedNames();
    Set(u"Boot0000", {1});
    if (c.present)
      ASSERT_EQ(platform.Variables().Set(u"BmEssentialVariableNames", BOOT_MANAGER_VARIABLE_GUID, kNv, c.saved),
                EFI_SUCCESS);
    mBootMode = BOOT_ON_S4_RESUME;
    DiscoverBmEssentialVariable();
    EXPECT_EQ(Collected(), (std::vector<Found>{{kEssentialBoot, 0, u"Boot0000", {1}}}));
    // One Boot option with number 0, then no Key and no Driver options.
    EXPECT_EQ(SavedNames(), U16s({1, 0, 0, 0}));
  }
}

TEST_F(EssentialVariables, OutOfPoolDuringTheWalkKeepsWhatWasFoundAndSavesNothing) {
  Set(u"Boot0000", {1});
  Set(u"Boot0001", {2});
  Set(u"Boot0002", {3});
  bool endedEarly = false;
  // Moves the failure one allocation further on each pass, so it strikes at different stages of
  // the walk. A late n may not end the walk with EFI_OUT_OF_RESOURCES, hence the status test below
  // and the final check that some n did.
  for (UINT64 n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    DeleteSavedNames();
    platform.FailNthAllocation(n);
    const EFI_STATUS status = DiscoverBmEssentialVariable();
    if (status == EFI_OUT_OF_RESOURCES) {
      endedEarly = true;
      EXPECT_LE(Collected().size(), 3u);
      // A partial list must not be saved: an S4 resume would read it in place of the walk and miss
      // the remaining options.
      EXPECT_TRUE(SavedNames().empty());
    }
    FreeEssentialVariableList();
    EXPECT_EQ(platform.LivePoolBuffers(), 0u);
  }
  EXPECT_TRUE(endedEarly);
}

}  // namespace
}  // namespace bootmanager
