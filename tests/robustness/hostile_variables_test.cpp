// An installed system's boot with one variable left as a broken or
// malicious operating system could leave it, malformed in one way: on the
// reference board, and on the legacy-csm board whose disk is offered to the
// legacy BIOS first. Every such boot reaches the OS loader; the broken
// variable is deleted, kept as it is (refused: not used), or written over
// with a sound value; and every variable the clean boot leaves alone stays
// byte-identical.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emulator/scenario/scenario_runner.h"
#include "protocols/boot_manager.h"
#include "tests/robustness/board_boots.h"

namespace {

using namespace emulator;
using Bytes = std::vector<UINT8>;

// An empty part adds nothing, so callers can pass optional data through unconditionally.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Writes each value low byte first whatever the host's byte order: 0x0200 becomes 00 02.
Bytes U16(std::initializer_list<UINT16> values) {
  Bytes bytes;
  for (UINT16 v : values) bytes.insert(bytes.end(), {static_cast<UINT8>(v), static_cast<UINT8>(v >> 8)});
  return bytes;
}

// Leaves out the terminator, which the case with an unterminated description relies on; WideString
// is the variant that ends in a zero character.
Bytes Wide(std::u16string_view text) {
  Bytes bytes;
  for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<UINT8>(c), static_cast<UINT8>(c >> 8)});
  return bytes;
}
Bytes WideString(std::u16string_view text) { return Cat({Wide(text), {0, 0}}); }

// The node that ends a whole device path: type 0x7F, subtype 0xFF, and its own length of 4, low
// byte first.
const Bytes kEnd = {0x7F, 0xFF, 0x04, 0x00};
// PciRoot(0x0)/Pci(0x1F,0x2): a path that names a device of the board.
const Bytes kSataPath = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00,
                         0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00};

// EFI_LOAD_OPTION: attributes, path list length as given, description, paths, optional data.
Bytes LoadOption(UINT32 attributes, UINT16 path_length, const Bytes& description, const Bytes& paths,
                 const Bytes& optional = {}) {
  // The path length is written as given and not compared with `paths`, so a case can state a false
  // one: 0x200 claims 512 bytes where kEnd supplies 4.
  return Cat({{static_cast<UINT8>(attributes), static_cast<UINT8>(attributes >> 8),
               static_cast<UINT8>(attributes >> 16), static_cast<UINT8>(attributes >> 24)},
              U16({path_length}),
              description,
              paths,
              optional});
}
// States the true path length, so what is odd about the value lies in its paths or optional data
// alone. With kSataPath and one optional byte it makes 4 + 2 + 12 + 22 + 1 = 41 bytes, an odd
// size.
Bytes GoodOption(const Bytes& paths, const Bytes& optional = {}) {
  return LoadOption(1, static_cast<UINT16>(paths.size()), WideString(u"Spare"), paths, optional);
}

// EFI_KEY_OPTION: KeyData with the key count in bits 30-31, BootOptionCrc, BootOption, keys.
Bytes KeyOption(UINT32 key_count, UINT16 target, const Bytes& keys) {
  // The shift leaves the count in the top two bits: 1 gives 0x40000000 and 3 gives 0xC0000000. A
  // count of 3 promises three keys of 4 bytes each, so passing a single key makes a value too
  // short for its own count.
  const UINT32 data = key_count << 30;
  return Cat({{static_cast<UINT8>(data), static_cast<UINT8>(data >> 8), static_cast<UINT8>(data >> 16),
               static_cast<UINT8>(data >> 24)},
              {0x11, 0x22, 0x33, 0x44},
              U16({target}),
              keys});
}

// What must have become of the case's variable once the boot is over. Replaced is compared with
// bytes written in the table, AsCleanBoot with the store of a second, undisturbed boot, so a
// rebuilt value need not be spelled out here. The comparisons cover the data, not the attributes.
enum class Outcome {
  Deleted,      // the variable is gone after the boot
  Kept,         // left byte-identical: refused, or harmless as it is
  Replaced,     // written over with `replacement`
  AsCleanBoot,  // ends as the clean boot leaves it (a variable the boot manager rebuilds)
};

// One malformed variable and the result expected of it. The rows are positional, so the order of
// the fields matters; those with defaults come last and most rows stop at `outcome`.
struct HostileCase {
  const char* what;
  std::u16string name;
  EFI_GUID guid;
  Bytes value;
  Outcome outcome;
  // Read for Outcome::Replaced alone; other rows pass {} here to reach the fields after it.
  Bytes replacement = {};
  // Applies to the clean boot as well as the hostile one; when absent, the scenario's own mode
  // stays.
  std::optional<UINT32> boot_mode = std::nullopt;
  // Whether the legacy BIOS is asked to boot on the way to the loader; not looked at when absent.
  std::optional<bool> legacy_boot = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup and shows the description with a failing
// case, whose test name is just a number.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// A row's position gives its test name, so a row inserted in the middle renumbers those after it.
// Each row breaks one rule and keeps the rest plausible: the node of length 0 sits in a list whose
// stated 8 bytes are really there, and the node that is too long claims 0x40, or 64, bytes inside
// such a list. For BootOrder {0x77, 0} the missing 0x77 must be dropped and the 0 kept, which
// leaves the two bytes 00 00.
const HostileCase kCases[] = {
    {"Boot####: shorter than its header", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, {1, 0, 0}, Outcome::Deleted},
    {"Boot####: path list length runs past the value", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID,
     LoadOption(1, 0x200, WideString(u"Spare"), kEnd), Outcome::Deleted},
    {"Boot####: description without terminator", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID,
     LoadOption(1, 4, Wide(u"SpareSpare"), {}), Outcome::Deleted},
    {"Boot####: a device-path node of length 0", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID,
     LoadOption(1, 8, WideString(u"Spare"), {0x01, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00}), Outcome::Deleted},
    {"Boot####: a node longer than the path list", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID,
     LoadOption(1, 8, WideString(u"Spare"), {0x01, 0x01, 0x40, 0x00, 0x7F, 0xFF, 0x04, 0x00}), Outcome::Deleted},
    {"Boot####: odd size, one byte of optional data", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID,
     GoodOption(kSataPath, {0x5A}), Outcome::Kept},
    {"Boot####: oversized, 60 KiB of optional data", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID,
     GoodOption(kSataPath, Bytes(60 * 1024, 0xA5)), Outcome::Kept},
    {"Boot####: an empty path list", u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, GoodOption({}), Outcome::Kept},
    {"Driver####: path list length runs past the value", u"Driver0001", EFI_GLOBAL_VARIABLE_GUID,
     LoadOption(1, 0x40, WideString(u"Drv"), kEnd), Outcome::Deleted},
    {"BootOrder: the same number twice", u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, U16({0, 0}), Outcome::Kept},
    {"BootOrder: odd size", u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, {0, 0, 0}, Outcome::Kept},
    {"BootOrder: a missing option first", u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, U16({0x77, 0}),
     Outcome::Replaced, U16({0})},
    {"DriverOrder: names missing options, odd size", u"DriverOrder", EFI_GLOBAL_VARIABLE_GUID, {5, 0, 5, 0, 9},
     Outcome::Deleted},
    {"BootNext: one byte", u"BootNext", EFI_GLOBAL_VARIABLE_GUID, {0}, Outcome::Deleted},
    {"BootNext: a missing option", u"BootNext", EFI_GLOBAL_VARIABLE_GUID, U16({0x77}), Outcome::Deleted},
    {"BootNext: four bytes", u"BootNext", EFI_GLOBAL_VARIABLE_GUID, {0, 0, 0, 0}, Outcome::Deleted},
    {"Key####: aimed at a missing option", u"Key0005", EFI_GLOBAL_VARIABLE_GUID,
     KeyOption(1, 0x77, U16({0x0B, 0})), Outcome::Kept},
    {"Key####: a key count the value cannot hold", u"Key0005", EFI_GLOBAL_VARIABLE_GUID,
     KeyOption(3, 0, U16({0x0B, 0})), Outcome::Deleted},
    {"Key####: display-record text offsets past the value", u"Key0005", EFI_GLOBAL_VARIABLE_GUID,
     Cat({KeyOption(1, 0, U16({0x0B, 0})), U16({0xFFF0, 0, 0, 0}), Bytes(64, 0)}), Outcome::Kept},
    {"Timeout: four bytes", u"Timeout", EFI_GLOBAL_VARIABLE_GUID, {1, 0, 0, 0}, Outcome::Replaced, U16({3})},
    {"Timeout: one byte", u"Timeout", EFI_GLOBAL_VARIABLE_GUID, {1}, Outcome::Replaced, U16({3})},
    {"ConIn: a node of length 0", u"ConIn", EFI_GLOBAL_VARIABLE_GUID, {0x02, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00},
     Outcome::AsCleanBoot},
    {"ConOut: a node longer than the value", u"ConOut", EFI_GLOBAL_VARIABLE_GUID,
     {0x02, 0x01, 0x30, 0x00, 0xD0, 0x41, 0x03, 0x0A}, Outcome::AsCleanBoot},
    {"ConOut: no end node", u"ConOut", EFI_GLOBAL_VARIABLE_GUID, {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A,
                                                                  0x00, 0x00, 0x00, 0x00}, Outcome::AsCleanBoot},
    {"ErrOut: three bytes", u"ErrOut", EFI_GLOBAL_VARIABLE_GUID, {0x7F, 0xFF, 0x04}, Outcome::AsCleanBoot},
    {"BmEssentialVariableNames: counts past its size", u"BmEssentialVariableNames", BOOT_MANAGER_PROTOCOL_GUID,
     U16({9, 0}), Outcome::AsCleanBoot},
    {"BmEssentialVariableNames on an S4 resume: counts past its size", u"BmEssentialVariableNames",
     BOOT_MANAGER_PROTOCOL_GUID, U16({0x7FFF, 0, 0}), Outcome::AsCleanBoot, {}, BOOT_ON_S4_RESUME},
    {"BmEssentialVariableNames on an S4 resume: a missing Boot####", u"BmEssentialVariableNames",
     BOOT_MANAGER_PROTOCOL_GUID, U16({2, 0, 0x77, 0, 0}), Outcome::AsCleanBoot, {}, BOOT_ON_S4_RESUME},
    {"BmEssentialVariableNames on an S4 resume: odd size", u"BmEssentialVariableNames", BOOT_MANAGER_PROTOCOL_GUID,
     {1, 0, 0, 0, 0, 0, 0, 0, 0}, Outcome::AsCleanBoot, {}, BOOT_ON_S4_RESUME},
};

// "System" of the platform setup: legacy boot enabled, UEFI boot enabled,
// legacy first, as the legacy-first scenario stores it.
const EFI_GUID kSystemGuid = {0xE947FCF9, 0xDD01, 0x4965, {0xB8, 0x08, 0x32, 0xA7, 0xB6, 0x81, 0x56, 0x57}};
// Sets the three fields to 1 and leaves all other bytes zero, so the size is what varies between
// the System cases.
Bytes SystemOfSize(size_t size) {
  Bytes system(size, 0);
  // Offsets beyond the value are skipped: a size of 3 gives 00 00 01, with only the first of the
  // three fields present.
  for (size_t at : {2, 3, 4})
    if (at < size) system[at] = 1;
  return system;
}

// PciRoot(0x0)/Pci(0x19,0x0): the LAN card, whose option ROM the legacy BIOS has.
const Bytes kLanNodes = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00,
                         0x00, 0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x19};
// Subtype 0x01 ends one instance of a multi-instance path and lets another follow, where kEnd
// closes the whole path.
const Bytes kEndInstance = {0x7F, 0x01, 0x04, 0x00};

// The System rows expect the value to stay and the legacy BIOS not to be asked, although the
// fields that fit are set. The OpromDevicePath rows expect deletion and a legacy boot attempt all
// the same. In the row cut short, the last node claims 0x0C, or 12, bytes but only 6 follow;
// kLanNodes used alone is 18 bytes of sound nodes that simply never end.
const HostileCase kLegacyCases[] = {
    {"System: 70 bytes, the legacy fields set", u"System", kSystemGuid, SystemOfSize(70), Outcome::Kept, {},
     std::nullopt, false},
    {"System: 68 bytes, the legacy fields set", u"System", kSystemGuid, SystemOfSize(68), Outcome::Kept, {},
     std::nullopt, false},
    {"System: three bytes", u"System", kSystemGuid, SystemOfSize(3), Outcome::Kept, {}, std::nullopt, false},
    {"OpromDevicePath on an S4 resume: a node of length 0", u"OpromDevicePath", EFI_GLOBAL_VARIABLE_GUID,
     Cat({{0x02, 0x01, 0x00, 0x00}, kEnd}), Outcome::Deleted, {}, BOOT_ON_S4_RESUME, true},
    {"OpromDevicePath on an S4 resume: a node longer than the value", u"OpromDevicePath", EFI_GLOBAL_VARIABLE_GUID,
     {0x02, 0x01, 0x30, 0x00, 0xD0, 0x41, 0x03, 0x0A}, Outcome::Deleted, {}, BOOT_ON_S4_RESUME, true},
    {"OpromDevicePath on an S4 resume: no end node", u"OpromDevicePath", EFI_GLOBAL_VARIABLE_GUID, kLanNodes,
     Outcome::Deleted, {}, BOOT_ON_S4_RESUME, true},
    {"OpromDevicePath on an S4 resume: odd size", u"OpromDevicePath", EFI_GLOBAL_VARIABLE_GUID, {0x7F, 0xFF, 0x04},
     Outcome::Deleted, {}, BOOT_ON_S4_RESUME, true},
    {"OpromDevicePath on an S4 resume: the LAN card, then an instance cut short", u"OpromDevicePath",
     EFI_GLOBAL_VARIABLE_GUID, Cat({kLanNodes, kEndInstance, {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41}}),
     Outcome::Deleted, {}, BOOT_ON_S4_RESUME, true},
    {"OpromDevicePath on an S4 resume: an instance naming no device, then the LAN card", u"OpromDevicePath",
     EFI_GLOBAL_VARIABLE_GUID, Cat({{0x01, 0x01, 0x06, 0x00, 0x00, 0x07}, kEndInstance, kLanNodes, kEnd}),
     Outcome::Deleted, {}, BOOT_ON_S4_RESUME, true},
};


// Boots `clean_scenario` as it is and again with the case's variable added.
void ExpectTheBootReachesTheLoaderUnharmed(const HostileCase& c, Scenario clean_scenario, const std::string& loader) {
  // Set before the clean boot, because a baseline taken in another boot mode could differ for
  // reasons that have nothing to do with the variable.
  if (c.boot_mode) clean_scenario.boot_mode = *c.boot_mode;
  const ScenarioBoot clean = RunScenario(clean_scenario).at(0);
  // Without a clean handover there is no baseline to compare with, so the case stops here.
  ASSERT_EQ(clean.end, ScenarioEnd::HandedOver) << clean.end_detail;

  // Copying the clean scenario keeps the mode and limits equal, which leaves the added variable as
  // the one difference between the two boots.
  Scenario scenario = clean_scenario;
  scenario.AddVariable(c.name, c.guid, 7, c.value);
  const ScenarioBoot boot = RunScenario(scenario).at(0);

  EXPECT_EQ(boot.end, ScenarioEnd::HandedOver) << boot.end_detail;
  // The detail names the program that took over, so a handover to some other image fails too.
  EXPECT_EQ(boot.end_detail, "ExitBootServices by " + loader);
  EXPECT_EQ(robustness::CountLogLines(boot.boot_log, "fault"), 0u) << boot.boot_log;
  // The condition asks whether an expectation is present, not whether it is true: false still
  // checks, and demands that the log has no such line.
  if (c.legacy_boot) EXPECT_EQ(robustness::CountLogLines(boot.boot_log, "legacy-boot") != 0, *c.legacy_boot);

  // Null when the variable is gone, so the branches that read its data first assert that it
  // exists.
  const Variable* after = boot.store_after.Find(c.name, c.guid);
  switch (c.outcome) {
    case Outcome::Deleted:
      EXPECT_EQ(after, nullptr);
      break;
    case Outcome::Kept:
      // A fatal assertion returns from the function, which keeps the next line from reading
      // through null.
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->data, c.value);
      break;
    case Outcome::Replaced:
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->data, c.replacement);
      break;
    case Outcome::AsCleanBoot: {
      const Variable* clean_after = clean.store_after.Find(c.name, c.guid);
      // Either both boots end with the variable or neither does. Once this holds, a non-null
      // `after` also means a non-null `clean_after`, which the data comparison needs.
      ASSERT_EQ(after == nullptr, clean_after == nullptr);
      if (after != nullptr) EXPECT_EQ(after->data, clean_after->data);
      break;
    }
  }
  // Every variable of the store that the clean boot leaves alone.
  for (const Variable* before : clean.store_before.List()) {
    // The case's own variable was judged above. Name and GUID must both match, since the same name
    // under another GUID is a different variable.
    if (before->name == c.name && before->guid == c.guid) continue;
    const Variable* clean_after = clean.store_after.Find(before->name, before->guid);
    // What the clean boot itself deletes or rewrites says nothing about harm done by the hostile
    // value.
    if (clean_after == nullptr || clean_after->data != before->data) continue;
    const Variable* now = boot.store_after.Find(before->name, before->guid);
    // The name is narrowed character by character for the message, which reads well for ASCII
    // names.
    ASSERT_NE(now, nullptr) << std::string(before->name.begin(), before->name.end()) << " was deleted";
    EXPECT_EQ(now->data, before->data) << std::string(before->name.begin(), before->name.end()) << " was changed";
  }
}

// Holds no state; it gives each row of its table a test of its own, so one failing row does not
// stop the others.
class HostileVariable : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileVariable, TheBootReachesTheLoaderAndLeavesEveryOtherVariableAsItWas) {
  // The loader name must be the one that this scenario's clean boot hands over to.
  ExpectTheBootReachesTheLoaderUnharmed(GetParam(), robustness::BoardScenario("reference", "installed-os"), "grub");
}

// A separate fixture, because GoogleTest runs each TEST_P body with all the parameters of its
// fixture, and these rows belong to another board and loader.
class HostileLegacyVariable : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileLegacyVariable, TheBootReachesTheLoaderAndLeavesEveryOtherVariableAsItWas) {
  ExpectTheBootReachesTheLoaderUnharmed(GetParam(), robustness::BoardScenario("legacy-csm", "legacy-first"),
                                        "osloader");
}

INSTANTIATE_TEST_SUITE_P(InstalledOs, HostileVariable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so the descriptions with their spaces and colons
                           // cannot serve.
                           return "Case" + std::to_string(info.index);
                         });

INSTANTIATE_TEST_SUITE_P(LegacyCsm, HostileLegacyVariable, ::testing::ValuesIn(kLegacyCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           // Counting starts again at Case0; the LegacyCsm prefix keeps these
                           // names apart from the other table's.
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
