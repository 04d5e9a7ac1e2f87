// Scenario files are outside input: what they say is read exactly, and
// what does not add up is refused with the file, the member and the reason.
#include "emulator/scenario/scenario_file.h"

#include <gtest/gtest.h>

#include "emulator/scenario/json_reader.h"
#include "emulator/scenario/load_option_image.h"
#include "emulator/scenario/variable_text.h"
#include "uefi/runtime_services.h"

namespace emulator {
namespace {

// BOARDS_DIR has to be defined by the build as a string; the path is joined to it once, before the
// tests run.
const std::string kBoard = std::string(BOARDS_DIR) + "/reference";

// The name "test.json" is what errors from this text begin with, and the refusal table below
// relies on it.
Scenario Parse(const std::string& text) { return ParseScenario(text, "test.json", {"", kBoard, ""}); }

// Turns a refusal into text that can be compared. Another type of exception is not caught here and
// fails the test. Text that parses gives "(no error)", which matches neither the expected message
// nor the file name prefix, so a case that is wrongly accepted shows up as a failure.
std::string ErrorOf(const std::string& text) {
  try {
    Parse(text);
  } catch (const ScenarioFileError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ScenarioFile, ReadsVariablesBootsKeysAndPrograms) {
  const Scenario s = Parse(R"json({
    "name": "all forms",
    "variables": [
      {"name": "Boot0003", "load_option": {"attributes": 1, "description": "Disk",
        "device_paths": ["PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"], "optional_data": "AA BB"}},
      {"name": "BootOrder", "u16": [3, 1]},
      {"name": "Lang", "guid": "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", "attributes": "NV+BS", "ascii": "eng"}
    ],
    "programs": {"osloader": {"action": "return", "status": "EFI_NOT_FOUND"}},
    "protocols": {"SplashLogo": {"status": "0x800000000000000E", "image": "none"}},
    "boots": [{}, {"boot_mode": "BOOT_ON_S4_RESUME", "keys": [{"time_ms": 250, "key": "F2"}, {"time_ms": 300, "char": "y"}]}]
  })json");
  ASSERT_EQ(s.variables.size(), 3u);
  // Each number becomes two bytes, low byte first: 3 gives 03 00 and 1 gives 01 00, in the order
  // written.
  EXPECT_EQ(s.variables[1].data, (std::vector<UINT8>{3, 0, 1, 0}));
  EXPECT_EQ(s.variables[2].attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // The ascii form adds a terminating zero, so three letters make four bytes.
  EXPECT_EQ(s.variables[2].data, (std::vector<UINT8>{'e', 'n', 'g', 0}));
  // The binary load option is turned back into text, so one comparison covers the attributes,
  // description, device path and optional data together.
  EXPECT_EQ(DescribeLoadOption(s.variables[0].data),
            "attributes: 0x00000001 (ACTIVE)\ndescription: \"Disk\"\n"
            "device path: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)\noptional data: AA BB");
  // The programs member stands at the top level, outside the boots list, and still applies to boot
  // 0.
  EXPECT_EQ(s.ProgramBehaviourOf(0, "osloader").action, ProgramAction::Return);
  EXPECT_EQ(s.ProgramBehaviourOf(0, "osloader").status, EFI_NOT_FOUND);
  // The top bit is set, which puts the value beyond the signed 64-bit range; all 64 bits have to
  // survive the reading.
  EXPECT_EQ(s.behaviours.Of("SplashLogo").Number("status"), 0x800000000000000EULL);
  ASSERT_EQ(s.BootCount(), 2u);
  // Boot 0 is an empty object, so this is the mode a boot gets when it names none.
  EXPECT_EQ(s.BootModeOf(0), BOOT_WITH_FULL_CONFIGURATION);
  EXPECT_EQ(s.BootModeOf(1), BOOT_ON_S4_RESUME);
  // An ASSERT, because the lines below index both keys.
  ASSERT_EQ(s.boots[1].keys.size(), 2u);
  // F2 is a key without a character and arrives as scan code 0x0C; the "char" form fills the
  // Unicode character instead.
  EXPECT_EQ(s.boots[1].keys[0].scan_code, 0x0C);
  EXPECT_EQ(s.boots[1].keys[1].unicode_char, u'y');
}

TEST(ScenarioFile, RefusesWhatDoesNotAddUpAndSaysWhere) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;  // part of the error
  };
  // Each text has one thing wrong with it, so the message can be tied to that cause. The expected
  // parts name the member by its path, with list positions counted from 0, as in
  // boots[0].keys[0].key. For the u16 case the limit is 0xFFFF, or 65535, and 70000 lies above it.
  const Case kCases[] = {
      {"not JSON", R"json({"name": "x", )json", "test.json: not valid JSON"},
      {"misspelt member", R"json({"name": "x", "boot": 2})json", "unknown member \"boot\""},
      {"two value forms", R"json({"name": "x", "variables": [{"name": "A", "u8": 1, "u16": 2}]})json",
       "variables[0]: give exactly one value"},
      {"number too large", R"json({"name": "x", "variables": [{"name": "A", "u16": 70000}]})json",
       "variables[0].u16: expected a number up to 0xFFFF, found 70000"},
      {"bad hex", R"json({"name": "x", "variables": [{"name": "A", "hex": "0G"}]})json",
       "variables[0].hex: expected pairs of hexadecimal digits"},
      {"bad GUID", R"json({"name": "x", "variables": [{"name": "A", "guid": "1234", "u8": 0}]})json",
       "variables[0].guid: expected a GUID"},
      {"device path that does not convert",
       R"json({"name": "x", "variables": [{"name": "ConIn", "device_path": "Pci(0xZZ,0x0)"}]})json",
       "variables[0].device_path: a device path text that does not convert"},
      {"unknown key", R"json({"name": "x", "boots": [{"keys": [{"time_ms": 1, "key": "F13"}]}]})json",
       "boots[0].keys[0].key: unknown key \"F13\""},
      {"unknown status", R"json({"name": "x", "programs": {"shell": {"status": "EFI_MAYBE"}}})json",
       "programs.shell.status: unknown status name \"EFI_MAYBE\""},
      {"no boots", R"json({"name": "x", "boots": 0})json", "boots: a scenario has at least one boot"},
      {"too deep", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
       "test.json: nests deeper than 32 levels"},
      {"top level not an object", R"json([1, 2])json", "test.json: expected an object"},
  };
  for (const Case& c : kCases) {
    // Adds the name of the case to a failure, since all cases share the same two checks.
    SCOPED_TRACE(c.what);
    const std::string error = ErrorOf(c.text);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // error begins with the file name.
    EXPECT_EQ(error.rfind("test.json: ", 0), 0u) << error;
  }
}

TEST(ScenarioFile, BoardReferencesMustResolve) {
  // The lambda is called on the spot, so the caught text and the fallback both end up in one const
  // string.
  const std::string error = [] {
    try {
      // This board is written inside the scenario and lists a disk but no PCI functions, so the
      // controller address has nothing to refer to.
      ParseScenario(R"json({"name": "x", "board": {"name": "b", "disks": [
          {"name": "d", "controller": "00:1F.2", "port": 0, "blocks": 100}]}})json",
                    "inline.json", {});
    } catch (const ScenarioFileError& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  }();
  // The whole message is compared here, so the file, the member path, the reason and the quoted
  // value are all fixed.
  EXPECT_EQ(error, "inline.json: board.disks[0].controller: names no PCI function of the board: \"00:1F.2\"");
}

}  // namespace
}  // namespace emulator
