// Whole boots of the reference board from its scenario files, as `make run`
// plays them: an installed operating system and a first boot.
#include <gtest/gtest.h>

#include <string>

#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/scenario_runner.h"
#include "protocols/boot_return.h"

namespace {

using namespace emulator;

std::vector<UINT8> Value(const VariableStore& store, std::u16string_view name, const EFI_GUID& guid) {
  const Variable* variable = store.Find(name, guid);
  return variable != nullptr ? variable->data : std::vector<UINT8>{};
}

TEST(ReferenceBoardBoot, TheInstalledSystemsLoaderIsFoundThroughItsShortFormPathAndTakesTheMachineOver) {
  const Scenario scenario = ReadScenarioFile(std::string(BOARDS_DIR) + "/reference/scenarios/installed-os.json");
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  const ScenarioBoot& boot = boots[0];
  EXPECT_EQ(boot.end, ScenarioEnd::HandedOver) << boot.end_detail;
  EXPECT_EQ(boot.end_detail, "ExitBootServices by grub");
  const StartedImage* grub = boot.Started("grub");
  ASSERT_NE(grub, nullptr);
  EXPECT_EQ(grub->parent, "BootManagerDriver");
  EXPECT_EQ(grub->device_path,
            "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,D5716D0B-88D8-44B1-8A1A-5574EC30CB08,0x800,0x32000)/"
            "\\EFI\\debian\\grubx64.efi");
  EXPECT_EQ(boot.Started("osloader"), nullptr) << "the removable-media default file is not needed";
  EXPECT_EQ(Value(boot.store_after, u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID), (std::vector<UINT8>{0, 0}));
  EXPECT_EQ(Value(boot.store_after, u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID), (std::vector<UINT8>{0, 0}));
  EXPECT_EQ(Value(boot.store_after, u"BootState", BOOT_STATE_VARIABLE_GUID), (std::vector<UINT8>{1, 0, 0, 0}));
}

TEST(ReferenceBoardBoot, AFirstBootFromAnEmptyStoreReachesTheShellInTheFirmwareVolume) {
  Scenario scenario = ReadScenarioFile(std::string(BOARDS_DIR) + "/reference/scenarios/first-boot.json");
  scenario.limits.max_boot_attempts = 40;  // the loop goes on for ever: a few passes show it
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  const StartedImage* shell = boots[0].Started("shell");
  ASSERT_NE(shell, nullptr) << boots[0].end_detail;
  EXPECT_EQ(shell->parent, "BootManagerDriver");
  EXPECT_TRUE(shell->finished);
}

}  // namespace
