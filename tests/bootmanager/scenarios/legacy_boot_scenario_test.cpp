// Whole boots of the board with a legacy BIOS, from its scenario files: a
// legacy-first platform, a LAN card known only to the legacy BIOS, and USB
// sticks without a partition table booted through their device class.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/load_option.h"

namespace {

using namespace emulator;

// The bytes of the paths the legacy BIOS is handed, as its boot log shows them.
constexpr char kSataDiskPath[] =  // PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)
    "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 02 1F 03 12 0A 00 00 00 FF FF 00 00 7F FF 04 00";
// Log text is compared with this as a whole string, so digit case and spacing have to match the
// log exactly.
constexpr char kLanCardPath[] =  // PciRoot(0x0)/Pci(0x19,0x0)
    "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 19 7F FF 04 00";

// The boot log's lines of one kind, without their timestamps, in order.
std::vector<std::string> LogLines(const ScenarioBoot& boot, const std::string& kind) {
  std::vector<std::string> lines;
  std::istringstream log(boot.boot_log);
  // For the kind "legacy-boot" the marker is "] legacy-boot: ". The leading bracket ties the match
  // to the end of the timestamp, so a longer kind that merely ends in the same word is not picked
  // up.
  const std::string marker = "] " + kind + ": ";
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(marker);
    // Only the text behind the marker is kept. Lines of other kinds are skipped, and a log without
    // the kind gives an empty list.
    if (at != std::string::npos) lines.push_back(line.substr(at + marker.size()));
  }
  return lines;
}

// An absent variable reads as empty bytes, so a comparison with a two-byte option number fails
// cleanly instead of dereferencing null.
std::vector<UINT8> Value(const VariableStore& store, std::u16string_view name) {
  const Variable* variable = store.Find(name, EFI_GLOBAL_VARIABLE_GUID);
  return variable != nullptr ? variable->data : std::vector<UINT8>{};
}

TEST(LegacyBoardBoot, ALegacyFirstPlatformOffersTheDiskToTheLegacyBiosThenToTheUefiLoader) {
  const Scenario scenario = ReadScenarioFile(std::string(BOARDS_DIR) + "/legacy-csm/scenarios/legacy-first.json");
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  const ScenarioBoot& boot = boots[0];
  EXPECT_EQ(boot.end, ScenarioEnd::HandedOver) << boot.end_detail;
  EXPECT_EQ(boot.end_detail, "ExitBootServices by osloader");
  // Comparing the whole list also fixes the count: the disk is handed to the legacy BIOS exactly
  // once.
  EXPECT_EQ(LogLines(boot, "legacy-boot"), std::vector<std::string>{kSataDiskPath});
  const std::string log = boot.boot_log;
  // A missing legacy line makes find return npos, the largest value, which fails this check. A
  // loader that never started is caught by the null check below.
  EXPECT_LT(log.find("legacy-boot: "), log.find("image-start: osloader")) << "legacy first, then UEFI";
  const StartedImage* loader = boot.Started("osloader");
  ASSERT_NE(loader, nullptr);
  // rfind from position 0 is a prefix test: the loader must come from this disk, while the
  // partition and file that follow are left open.
  EXPECT_EQ(loader->device_path.rfind("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/", 0), 0u)
      << loader->device_path;
  EXPECT_EQ(Value(boot.store_after, u"LastBootCurrent"), (std::vector<UINT8>{0, 0}));
}

TEST(LegacyBoardBoot, ALanCardWithOnlyALegacyRomBootsThroughThePciLanOption) {
  const Scenario scenario = ReadScenarioFile(std::string(BOARDS_DIR) + "/legacy-csm/scenarios/legacy-lan.json");
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  const ScenarioBoot& boot = boots[0];
  const std::vector<std::string> attempts = LogLines(boot, "legacy-boot");
  // The loop below would pass on an empty list, so at least one attempt is required first. The
  // number of attempts is left open.
  ASSERT_FALSE(attempts.empty()) << boot.boot_log;
  for (const std::string& path : attempts) EXPECT_EQ(path, kLanCardPath);
  EXPECT_EQ(boot.Started("osloader"), nullptr) << "UEFI boot is off: no loader runs";
  EXPECT_EQ(Value(boot.store_after, u"LastBootCurrent"), (std::vector<UINT8>{0, 0})) << "the \"PCI LAN:\" option";
}

// The legacy-first platform whose options are the USB floppy class (Boot0001)
// and then the USB hard-disk class (Boot0002), with one stick on the XHCI
// whose medium is a FAT volume from block 0.
Scenario PartitionlessStickScenario(UINT64 blocks) {
  Scenario scenario = ReadScenarioFile(std::string(BOARDS_DIR) + "/legacy-csm/scenarios/legacy-first.json");
  board::Disk medium;
  medium.name = "stick";
  medium.blocks = blocks;
  medium.table = board::PartitionTable::None;
  board::Partition volume;
  // The volume is as large as the medium, since no partition table takes up blocks in front of it.
  volume.blocks = blocks;
  volume.files = {{.path = "\\EFI\\BOOT\\BOOTX64.EFI", .program = "usbloader"}};
  medium.partitions = {volume};
  scenario.board.usb.push_back({.controller = "00:14.0", .port = 2, .kind = board::UsbDeviceKind::MassStorage,
                                .disk = medium});
  scenario.programs["usbloader"] = {ProgramAction::HandOver};
  // The file's own option and order go first, so that only the two class options are left to try.
  // This has to precede the AddVariable call below, or the new BootOrder would be erased too.
  std::erase_if(scenario.variables, [](const auto& v) { return v.name == u"Boot0000" || v.name == u"BootOrder"; });
  scenario.AddLoadOption(u"Boot0001", LOAD_OPTION_ACTIVE, u"USB FDD:",
                         {u"VenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,6ff015a28830b543a8b8641009461e49)"});
  scenario.AddLoadOption(u"Boot0002", LOAD_OPTION_ACTIVE, u"USB HDD:",
                         {u"VenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,33e821aaaf33bc4789bd419f88c50803)"});
  // Attributes 7 are non-volatile, boot-service and runtime access. The floppy class is tried
  // first, so a stick expected under Boot0002 must have been passed over by Boot0001.
  scenario.AddVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, 7, Uint16ListBytes({1, 2}));
  return scenario;
}

// PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)
constexpr char kStickPath[] =
    "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 14 03 05 06 00 02 00 7F FF 04 00";

struct StickCase {
  const char* what;
  UINT64 blocks;
  // One byte is enough: it is the low byte of the little-endian BootCurrent, so option 2 is
  // expected as {2, 0}.
  UINT8 option;  // the option that boots it
};
void PrintTo(const StickCase& c, std::ostream* out) { *out << c.what; }

class PartitionlessStickBoot : public testing::TestWithParam<StickCase> {};

TEST_P(PartitionlessStickBoot, TheStickIsOfferedToTheLegacyBiosThenBootedThroughItsClass) {
  const StickCase& c = GetParam();
  const std::vector<ScenarioBoot> boots = RunScenario(PartitionlessStickScenario(c.blocks));
  ASSERT_EQ(boots.size(), 1u);
  const ScenarioBoot& boot = boots[0];
  EXPECT_EQ(boot.end_detail, "ExitBootServices by usbloader") << boot.boot_log;
  // A single entry is expected in both cases, even when the second class option is the one that
  // boots.
  EXPECT_EQ(LogLines(boot, "legacy-boot"), std::vector<std::string>{kStickPath});
  EXPECT_EQ(Value(boot.store_after, u"BootCurrent"), (std::vector<UINT8>{c.option, 0}));
}

// Sizes are in 512-byte blocks: 0x80000 is 524288 blocks, or 256 MiB, and 1 << 21 blocks make 1
// GiB, so 8 << 21 is 8 GiB. The size is the only input that differs between the cases, and it
// decides which class option boots the stick.
INSTANTIATE_TEST_SUITE_P(
    Media, PartitionlessStickBoot,
    testing::Values(StickCase{"a 256 MiB stick: FAT16, a USB floppy", 0x80000, 1},
                    StickCase{"an 8 GiB stick that calls itself fixed: FAT32, a USB hard disk", 8ULL << 21, 2}));

}  // namespace
