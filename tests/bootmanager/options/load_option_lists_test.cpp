/*
 * Runs the start of the boot on an emulated platform and checks what it leaves behind: the option
 * lists in memory and the variables in the store. A test fills the store through Set, calls Boot
 * and compares bytes. A store without BootOrder counts as a first boot and gets the default
 * options of the table behind mDefaultLoadOptionTable; with one, the stored options are read back.
 * The lists and the table pointer are globals that outlive a single Boot, so a test that boots
 * again or swaps the table has to clear or restore them.
 */
#include "options/load_option_lists.h"

#include <gtest/gtest.h>

#include "devices/platform_boot_configuration.h"
#include "emulator/devicepath/device_path_text.h"
#include "options/essential_variables.h"
#include "protocols/boot_option_node.h"
#include "tables/default_load_option_table.h"
#include "tests/bootmanager/options/load_option_bytes.h"
#include "tests/support/emulated_platform.h"

namespace bootmanager {
namespace {

using namespace test;

// Non-volatile, boot service and runtime access together: 1 | 2 | 4.
constexpr UINT32 kNv = 7;

// The stored form of a table row's path: the platform's conversion, or the
// BootOptionProtocol node with its index byte.
Bytes ExpectedPath(const std::u16string& text) {
  const std::u16string prefix = u"BootOptionProtocol(";
  if (text.rfind(prefix, 0) != 0) return *emulator::TextToDevicePath(text);
  // A GUID in text form is 36 characters long, so this takes exactly what stands between the
  // bracket and the comma or closing bracket.
  const std::string guid(text.begin() + prefix.size(), text.begin() + prefix.size() + 36);
  unsigned d1, d2, d3, b[8];
  std::sscanf(guid.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
              &b[4], &b[5], &b[6], &b[7]);
  // Without an index, 37 characters follow the prefix: the GUID and the closing bracket. Text such
  // as ", 05)" after the GUID makes it 41, so anything longer than 37 carries an index.
  const bool indexed = text.size() > prefix.size() + 37;
  // Type 3 with subtype 10 is a messaging vendor node. Its length counts the 4-byte header, the
  // 16-byte vendor GUID, the 16-byte provider GUID and, when present, the index byte: 36 or 37.
  Bytes node = {3, 10, static_cast<UINT8>(indexed ? 37 : 36), 0};
  const Bytes vendor = BytesOf(&BOOT_OPTION_PROTOCOL_VENDOR_GUID, 16);
  node.insert(node.end(), vendor.begin(), vendor.end());
  const EFI_GUID provider = {d1, static_cast<UINT16>(d2), static_cast<UINT16>(d3),
                             {UINT8(b[0]), UINT8(b[1]), UINT8(b[2]), UINT8(b[3]), UINT8(b[4]), UINT8(b[5]),
                              UINT8(b[6]), UINT8(b[7])}};
  const Bytes providerBytes = BytesOf(&provider, 16);
  node.insert(node.end(), providerBytes.begin(), providerBytes.end());
  // The two characters before the closing bracket, read as decimal: "05)" gives 5.
  if (indexed) node.push_back(static_cast<UINT8>(std::stoi(std::string(text.end() - 3, text.end() - 1))));
  return Cat({node, EndEntire()});
}

class LoadOptionLists : public ::testing::Test {
 protected:
  // Runs while the platform member is still alive, so the list goes back to the pool it came from.
  void TearDown() override { FreeEssentialVariableList(); }
  void Set(const std::u16string& name, const Bytes& value) {
    // A failed ASSERT only leaves this helper; the calling test carries on with its next line.
    ASSERT_EQ(platform.Variables().Set(name, EFI_GLOBAL_VARIABLE_GUID, kNv, value), EFI_SUCCESS);
  }
  // The start of the boot up to the option lists, as the main sequence runs it.
  void Boot() {
    // The service goes in at most once per platform, however often a test boots, and it stays
    // installed. A test that wants to do without it must clear convertTexts before its first Boot.
    if (!converterInstalled && convertTexts) platform.InstallDevicePathText();
    converterInstalled = converterInstalled || convertTexts;
    ReadPlatformBootConfiguration();
    DiscoverBmEssentialVariable();
    InitializeLoadOptions();
  }
  // Every variable but the discovery's own name list.
  std::vector<std::pair<std::u16string, Bytes>> GlobalVariables() {
    std::vector<std::pair<std::u16string, Bytes>> all;
    for (const emulator::Variable* v : platform.Variables().List())
      if (v->name != u"BmEssentialVariableNames") all.emplace_back(v->name, v->data);
    return all;
  }
  // Back to an empty store and empty option lists, as before a first boot.
  void Reset() {
    test_support::ReleaseDriverLists();
    std::vector<std::pair<std::u16string, EFI_GUID>> names;
    // Names and GUIDs are copied out first, because the loop below deletes the very variables that
    // these pointers refer to.
    for (const emulator::Variable* v : platform.Variables().List()) names.emplace_back(v->name, v->guid);
    // Writing an empty value deletes the variable.
    for (const auto& [name, guid] : names) platform.Variables().Set(name, guid, kNv, {});
  }
  test_support::EmulatedPlatform platform;
  bool convertTexts = true;
  bool converterInstalled = false;
};

// Boot#### and Driver#### can be written by the operating system: a value
// that does not add up is deleted, and nothing else changes.
TEST_F(LoadOptionLists, BrokenOptionVariablesAreDeletedAndTheRestStaysByteIdentical) {
  struct Case {
    const char* what;
    Bytes value;
  };
  const Bytes good = LoadOptionValue(1, u"Disk", PciPath(1));
  // The third value is cut through its end node while its length field still claims the whole
  // path. The fourth starts with a node of length 1, less than a node header's own 4 bytes. The
  // fifth is a whole node with no end node behind it.
  const Case cases[] = {
      {"description without terminator", Bytes{1, 0, 0, 0, 0, 0, 'D', 0, 'i', 0}},
      {"shorter than 6 bytes", Bytes{1, 0, 0, 0}},
      {"path list past the end", Bytes(good.begin(), good.end() - 2)},
      {"malformed path list", LoadOptionValue(1, u"D", {1, 1, 1, 0, 0x7F, 0xFF, 4, 0})},
      {"path list without end node", LoadOptionValue(1, u"D", Pci(1, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // With a BootOrder in the store this is not a first boot, so no default options mix with the
    // ones checked below.
    Set(u"BootOrder", U16s({0, 1}));
    Set(u"Boot0000", good);
    Set(u"Boot0001", c.value);
    Set(u"Key0000", Bytes(10, 0));
    // The same broken value under both name prefixes shows that boot and driver options get the
    // same checks.
    Set(u"Driver0001", c.value);
    Boot();
    EXPECT_FALSE(GlobalExists(platform.Variables(), u"Boot0001"));
    EXPECT_FALSE(GlobalExists(platform.Variables(), u"Driver0001"));
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Boot0000"), good);
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Key0000"), Bytes(10, 0));
    EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder"), U16s({0})) << "the deleted option leaves the order";
    EXPECT_EQ(Numbers(BootOptionList), (std::vector<UINT16>{0}));
    // With its only option deleted, the driver list has no head at all.
    EXPECT_EQ(DriverOptionList, nullptr);
  }
}

// An option is known by its type and number together: Boot0000 and Driver0000 share number 0, yet
// neither may replace the other. Since both are valid and in their orders, the boot must also
// leave the store as it was.
TEST_F(LoadOptionLists, BootAndDriverOptionsOfOneNumberAreBothKept) {
  Set(u"BootOrder", U16s({0}));
  Set(u"DriverOrder", U16s({0}));
  Set(u"Boot0000", LoadOptionValue(1, u"Boot", PciPath(1)));
  Set(u"Driver0000", LoadOptionValue(1, u"Driver", PciPath(2)));
  const auto before = GlobalVariables();
  Boot();
  EXPECT_EQ(Numbers(BootOptionList), (std::vector<UINT16>{0}));
  EXPECT_EQ(Numbers(DriverOptionList), (std::vector<UINT16>{0}));
  EXPECT_EQ(std::u16string(DriverOptionList->Description), u"Driver");
  EXPECT_EQ(GlobalVariables(), before);
}

// Boot collects options 0, 3 and 7 once. Each case then stores its own BootOrder and calls
// PruneOrderVariable directly, so the cases depend on the same lists and not on one another.
TEST_F(LoadOptionLists, OrderVariablesKeepOnlyExistingOptions) {
  struct Case {
    const char* what;
    Bytes order;
    bool rewritten;
    Bytes expected;
  };
  // `count` entries naming existing options, the last one stale.
  const auto entriesWithOneStale = [](UINT16 count) {
    Bytes order;
    for (UINT16 i = 0; i < count; ++i) {
      const UINT16 existing[] = {0, 3, 7};
      // Cycles through 0, 3, 7 and ends with 9, which has no variable. A count of 33 therefore
      // gives 32 entries that stay and one that must go.
      const Bytes entry = U16s({static_cast<UINT16>(i == count - 1 ? 9 : existing[i % 3])});
      order.insert(order.end(), entry.begin(), entry.end());
    }
    return order;
  };
  // Pruning would leave 39 entries here, more than the limit of 32, so the stale one stays too.
  // With 33 entries exactly 32 are left, which still fits.
  const Bytes forty = entriesWithOneStale(40);
  const Bytes thirtyThree = entriesWithOneStale(33);
  // An odd trailing byte is lost only when a missing option forces a rewrite: 3, 5 and a stray
  // byte become just 3, while 3 and a stray byte stay three bytes long. When no entry is left the
  // variable is deleted, and that counts as a write as well.
  const Case cases[] = {
      {"a missing option is dropped", U16s({3, 1, 7}), true, U16s({3, 7})},
      {"nothing missing: not rewritten", U16s({0, 3, 7}), false, U16s({0, 3, 7})},
      {"duplicates of existing options stay", U16s({3, 3, 5}), true, U16s({3, 3})},
      {"all missing: deleted", U16s({5, 6}), true, {}},
      {"more than 32 would remain: unchanged", forty, false, forty},
      {"exactly 32 remain: rewritten", thirtyThree, true, Bytes(thirtyThree.begin(), thirtyThree.end() - 2)},
      {"odd size: the whole entries only", Cat({U16s({3, 5}), {7}}), true, U16s({3})},
      {"odd size, nothing missing: unchanged", Cat({U16s({3}), {7}}), false, Cat({U16s({3}), {7}})},
  };
  Set(u"Boot0000", LoadOptionValue(1, u"Zero", PciPath(1)));
  Set(u"Boot0003", LoadOptionValue(1, u"Three", PciPath(2)));
  Set(u"Boot0007", LoadOptionValue(1, u"Seven", PciPath(3)));
  Set(u"BootOrder", U16s({0}));
  Boot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(u"BootOrder", c.order);
    // Read after the case's own Set, so the difference covers the pruning alone.
    const UINT64 writes = platform.Variables().Counters().writes;
    PruneOrderVariable(u"BootOrder", LOAD_OPTION_TYPE_BOOT);
    EXPECT_EQ(platform.Variables().Counters().writes - writes, c.rewritten ? 1u : 0u);
    EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder"), c.expected);
  }
  // An order that does not exist is reported as such and is not created by pruning.
  EXPECT_EQ(PruneOrderVariable(u"DriverOrder", LOAD_OPTION_TYPE_DRIVER), EFI_NOT_FOUND);
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"DriverOrder"));
}

// Pool running out while the options are collected or parsed is no fault of
// the variables: whichever allocation fails, every option and every order
// entry is still stored for the next boot. An option missing from this
// boot's lists is not pruned from the order, and a "BootOrder" that could
// not be read is not taken for a first boot's missing one.
TEST_F(LoadOptionLists, AnAllocationFailureLosesNoOptionAndNoOrderEntry) {
  const Bytes zero = LoadOptionValue(1, u"Zero", PciPath(1));
  const Bytes one = LoadOptionValue(1, u"One", PciPath(2));
  const Bytes driver = LoadOptionValue(1, u"Driver", PciPath(3));
  // Each round starts from a fresh store and lets a different allocation fail, counted from the
  // FailNthAllocation call below. That call comes after the variables are set, so the setup cannot
  // use up the count.
  for (UINT64 n = 1; n <= 60; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Reset();
    Set(u"Boot0000", zero);
    Set(u"Boot0001", one);
    Set(u"Driver0000", driver);
    Set(u"BootOrder", U16s({0, 1}));
    Set(u"DriverOrder", U16s({0}));
    platform.FailNthAllocation(n);
    // These are the steps of Boot without installing the path text service, which would make
    // allocations of its own.
    ReadPlatformBootConfiguration();
    DiscoverBmEssentialVariable();
    InitializeLoadOptions();
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Boot0000"), zero);
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Boot0001"), one);
    EXPECT_EQ(GlobalValue(platform.Variables(), u"Driver0000"), driver);
    EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder"), U16s({0, 1}));
    EXPECT_EQ(GlobalValue(platform.Variables(), u"DriverOrder"), U16s({0}));
    // Every round discovers a new list, and TearDown frees only the one that is current at the
    // end.
    FreeEssentialVariableList();
  }
}

// One row of the expected outcome: the number gives both the variable's name and its place in the
// list, and the path is text in either of the forms that ExpectedPath takes.
struct ExpectedOption {
  UINT16 number;
  const char16_t* description;
  UINT32 attributes;
  const char16_t* path;
};

// The empty store has no BootOrder, so every row of the table becomes an option. The six options
// with attribute bit 0x8, 7 and 0x11 to 0x15, are stored and listed but stand in no order
// variable. Options 0 to 2, with attribute 0x100, are in BootOrder but not among the protected
// ones.
TEST_F(LoadOptionLists, FirstBootCreatesTheDefaultOptionsOfTheShippedTable) {
  Boot();
  const ExpectedOption expected[] = {
      {0x00, u"Setup", 0x100, u"FvFile(721C8B66-426C-4E86-8E99-3457C46AB0B9)"},
      {0x01, u"Boot Menu", 0x100, u"FvFile(86488440-41BB-42C7-93AC-450FBF7766BF)"},
      {0x02, u"Diagnostic Splash", 0x100, u"FvFile(A7D8D9A6-6AB0-4aeb-AD9D-163E59A7A380)"},
      {0x03, u"USB HDD:", 0x1, u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)"},
      {0x04, u"USB CD:", 0x1, u"BootOptionProtocol(96127086-5aaa-4878-b66c-d49dd3ba6a55)"},
      {0x05, u"USB FDD:", 0x1, u"BootOptionProtocol(a215f06f-3088-43b5-a8b8-641009461e49)"},
      {0x06, u"ATAPI CD:", 0x1, u"BootOptionProtocol(0a09a2ae-dedf-4e21-8b3a-5e471856a354)"},
      {0x07, u"CD-ROM:", 0x9, u"BootOptionProtocol(02019dbe-11e2-48f3-9efa-0b983c96839b)"},
      {0x08, u"ATA HDD0:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 00)"},
      {0x09, u"ATA HDD1:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 01)"},
      {0x0A, u"ATA HDD2:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 02)"},
      {0x0B, u"ATA HDD3:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 03)"},
      {0x0C, u"ATA HDD4:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 04)"},
      {0x0D, u"ATA HDD5:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 05)"},
      {0x0E, u"Other HDD:", 0x1, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 09)"},
      {0x0F, u"Internal Shell", 0x1, u"FvFile(C57AD6B7-0515-40A8-9D21-551652854E37)"},
      {0x10, u"PCI LAN:", 0x1, u"BootOptionProtocol(af4aa878-2a2b-4efc-a79c-f5cc8f3d3803)"},
      {0x11, u"IDER BOOT CDROM", 0x9, u"PciRoot(0x0)/Pci(0x16,0x2)/Ata(Primary,Slave,0x0)"},
      {0x12, u"IDER BOOT Floppy", 0x9, u"PciRoot(0x0)/Pci(0x16,0x2)/Ata(Primary,Master,0x0)"},
      {0x13, u"ATA HDD:", 0x9, u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6)"},
      {0x14, u"MEBx Hot Key", 0x108, u"FvFile(AC6FD56A-3D41-4efd-A1B9-870293811A28)"},
      {0x15, u"CIRA Hot Key", 0x108, u"FvFile(EA9E92E1-22EF-4b5f-A5EE-1317B1E77B10)"},
  };
  std::vector<UINT16> numbers;
  for (const ExpectedOption& e : expected) {
    SCOPED_TRACE(e.number);
    numbers.push_back(e.number);
    char16_t name[9];
    for (int i = 0; i < 8; ++i) name[i] = u"Boot0000"[i];
    // Only the last two of the four hex digits are set, which is enough for numbers below 0x100:
    // 0x13 gives Boot0013.
    name[6] = u"0123456789ABCDEF"[e.number >> 4];
    name[7] = u"0123456789ABCDEF"[e.number & 0xF];
    name[8] = 0;
    EXPECT_EQ(GlobalValue(platform.Variables(), name), LoadOptionValue(e.attributes, e.description, ExpectedPath(e.path)));
    EXPECT_EQ(platform.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID)->attributes, 7u);
  }
  // The list follows the numbering, hidden options included, unlike the order below.
  EXPECT_EQ(Numbers(BootOptionList), numbers);
  const Bytes order = U16s({0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder"), order);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrderDefault"), order);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"ProtectedBootOptions"),
            U16s({3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"DriverOrder")) << "written with size 0";
  // Each role variable holds a single option number. Recovery, for example, names 0xF, the
  // Internal Shell, and BootAllHDD names 0x13, the "ATA HDD:" option.
  const std::pair<const char16_t*, UINT16> roles[] = {
      {u"BiosSetup", 0},       {u"BootMenu", 1},           {u"BootAllCDROM", 7},     {u"Recovery", 0xF},
      {u"BootAllPciLan", 0x10}, {u"BootOptionNo_03", 0x11}, {u"BootOptionNo_02", 0x12}, {u"BootAllHDD", 0x13},
      {u"BootOptionNo_01", 0x14}, {u"BootOptionNo_00", 0x15},
  };
  for (const auto& [name, number] : roles) {
    // The trace shows the length of the name as a hint to the failing role: 9 for BiosSetup, but 8
    // for both BootMenu and Recovery.
    SCOPED_TRACE(std::u16string(name).size());
    EXPECT_EQ(GlobalValue(platform.Variables(), name), U16s({number}));
    // Non-volatile and boot service access only: unlike the options themselves, the role variables
    // are not visible at runtime.
    EXPECT_EQ(platform.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID)->attributes, 3u);
  }
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"BootNextBootOption"));
}

// Options 0 to 4 exist but BootOrder does not, so this still counts as a first boot. The defaults
// take the next free numbers, which moves Setup from 0 to 5.
TEST_F(LoadOptionLists, FirstBootNumbersDefaultsAfterExistingOptions) {
  for (UINT16 n = 0; n < 5; ++n) {
    char16_t name[] = u"Boot0000";
    // Replaces the last digit only, which holds for single-digit numbers.
    name[7] = static_cast<char16_t>(u'0' + n);
    Set(name, LoadOptionValue(1, u"Old", PciPath(static_cast<UINT8>(n))));
  }
  Boot();
  LoadOptionRecord* setup = nullptr;
  ASSERT_EQ(FindBootOption(5, &setup), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(setup->Description), u"Setup");
  EXPECT_EQ(Numbers(BootOptionList).size(), 5u + 22u);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BiosSetup"), U16s({5}));
  // Sixteen entries of two bytes, as many as the defaults alone give on an empty store, although
  // 27 options are listed.
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder").size(), 2u * 16);
}

// The first boot leaves a BootOrder behind, so the second reads its options back instead of
// creating them again: 22 in the list, not 44.
TEST_F(LoadOptionLists, SecondBootWritesNoOptionVariable) {
  Boot();
  const auto firstBoot = GlobalVariables();
  // The next boot starts with empty lists and the store as it was left.
  test_support::ReleaseDriverLists();
  const UINT64 writes = platform.Variables().Counters().writes;
  Boot();
  // The discovery's name list is the only write.
  EXPECT_EQ(platform.Variables().Counters().writes - writes, 1u);
  EXPECT_EQ(GlobalVariables(), firstBoot);
  EXPECT_EQ(Numbers(BootOptionList).size(), 22u);
}

// A small table of its own shows the flags, the order block and the limits.
constexpr DEFAULT_LOAD_OPTION_ROW Row(UINT32 flags, const CHAR16* description, UINT64 kind = 0, UINT32 attributes = 1,
                                      const CHAR16* optional = nullptr) {
  // All rows made here share one path and leave the remaining fields null or zero, so a test
  // varies only the flags, description, kind, attributes and optional data.
  return {flags, description, u"PciRoot(0x0)/Pci(0x1,0x0)", kind, attributes, nullptr, nullptr, 0, 0, 0, {},
          optional, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
}

TEST_F(LoadOptionLists, RowFlagsRemapAndDriverRows) {
  // Kind 1 makes the fourth row a driver option, and the last row, with flag 0x1 and no
  // description, gives no option. The second row carries two role flags, 0x2 and 0x4, and its
  // number ends up in BootMenu.
  const DEFAULT_LOAD_OPTION_ROW rows[] = {
      Row(0x0C, u"Recovery"),
      Row(0x2 | 0x4, u"First role only"),
      Row(0x200, u"Next"),
      Row(0, u"Driver", 1, 1, u"opt"),
      Row(0x1, nullptr),
  };
  // Rows are visited as 3, 2, 1, 0, 4. The driver becomes Driver0000; then "Next", "First role
  // only" and "Recovery" become Boot0000, Boot0001 and Boot0002, so boot and driver options are
  // numbered separately.
  const UINT8 order[] = {3, 2, 1, 0, 4};
  const DefaultLoadOptionTableView table = {rows, 5, 'Y', order, 5};
  mDefaultLoadOptionTable = &table;
  Boot();
  // Visited in the remapped order: the Driver row first.
  EXPECT_EQ(Numbers(DriverOptionList), (std::vector<UINT16>{0}));
  EXPECT_EQ(std::u16string(DriverOptionList->Description), u"Driver");
  EXPECT_EQ(BytesOf(DriverOptionList->OptionalData, DriverOptionList->OptionalDataSize), Wide(u"opt"));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"DriverOrder"), U16s({0}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootNextBootOption"), U16s({0}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootMenu"), U16s({1}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"Recovery"), U16s({2}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"ProtectedBootOptions"), U16s({2}));
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder"), U16s({0, 1, 2}));
  // The table and its rows are locals of this test, so the global pointer must not keep pointing
  // at them. A failed EXPECT does not leave the test, so this line is still reached.
  mDefaultLoadOptionTable = &DefaultLoadOptionTable;
}

TEST_F(LoadOptionLists, FirstBootListsHoldAtMost32Numbers) {
  // Forty rows, 8 more than an order can hold. All of them become options, but BootOrder and
  // ProtectedBootOptions stop at 32 numbers of two bytes each, 64 bytes.
  std::vector<DEFAULT_LOAD_OPTION_ROW> rows(40, Row(0x8, u"Many"));
  rows.push_back(Row(0x1, nullptr));
  const DefaultLoadOptionTableView table = {rows.data(), rows.size(), 'N', nullptr, 0};
  mDefaultLoadOptionTable = &table;
  Boot();
  EXPECT_EQ(Numbers(BootOptionList).size(), 40u);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootOrder").size(), 64u);
  EXPECT_EQ(GlobalValue(platform.Variables(), u"ProtectedBootOptions").size(), 64u);
  mDefaultLoadOptionTable = &DefaultLoadOptionTable;
}

TEST_F(LoadOptionLists, RowsWhosePathCannotBeConvertedGetNoOption) {
  // Has to be set before the first Boot, which would otherwise install the service.
  convertTexts = false;
  Boot();
  // The BootOptionProtocol rows are converted by the driver itself; the
  // others need the platform's service and are skipped.
  const std::vector<UINT16> numbers = Numbers(BootOptionList);
  // Of the 22 shipped rows, 8 have an FvFile or PciRoot path and drop out.
  ASSERT_EQ(numbers.size(), 14u);
  EXPECT_EQ(std::u16string(BootOptionList->Description), u"USB HDD:");
  EXPECT_FALSE(GlobalExists(platform.Variables(), u"BiosSetup"));
  // A skipped row uses up no number: "CD-ROM:" is the fifth row that can be converted, so it gets
  // 4 here instead of 7.
  EXPECT_EQ(GlobalValue(platform.Variables(), u"BootAllCDROM"), U16s({4}));
}

}  // namespace
}  // namespace bootmanager
