// Whole boots of the board with a legacy BIOS, from its scenario files: a
// legacy-first platform and a LAN card known only to the legacy BIOS.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/scenario_runner.h"

namespace {

using namespace emulator;

// The bytes of the paths the legacy BIOS is handed, as its boot log shows them.
constexpr char kSataDiskPath[] =  // PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)
    "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 02 1F 03 12 0A 00 00 00 FF FF 00 00 7F FF 04 00";
constexpr char kLanCardPath[] =  // PciRoot(0x0)/Pci(0x19,0x0)
    "02 01 0C 00 D0 41 03 0A 00 00 00 00 01 01 06 00 00 19 7F FF 04 00";

// The boot log's lines of one kind, without their timestamps, in order.
std::vector<std::string> LogLines(const ScenarioBoot& boot, const std::string& kind) {
  std::vector<std::string> lines;
  std::istringstream log(boot.boot_log);
  const std::string marker = "] " + kind + ": ";
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(marker);
    if (at != std::string::npos) lines.push_back(line.substr(at + marker.size()));
  }
  return lines;
}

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
  EXPECT_EQ(LogLines(boot, "legacy-boot"), std::vector<std::string>{kSataDiskPath});
  const std::string log = boot.boot_log;
  EXPECT_LT(log.find("legacy-boot: "), log.find("image-start: osloader")) << "legacy first, then UEFI";
  const StartedImage* loader = boot.Started("osloader");
  ASSERT_NE(loader, nullptr);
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
  ASSERT_FALSE(attempts.empty()) << boot.boot_log;
  for (const std::string& path : attempts) EXPECT_EQ(path, kLanCardPath);
  EXPECT_EQ(boot.Started("osloader"), nullptr) << "UEFI boot is off: no loader runs";
  EXPECT_EQ(Value(boot.store_after, u"LastBootCurrent"), (std::vector<UINT8>{0, 0})) << "the \"PCI LAN:\" option";
}

}  // namespace
