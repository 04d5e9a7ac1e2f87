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
  // The board locks the global GUID to UEFI's names at the end of DXE, which
  // the boot manager announced before it loaded grub: "LastBootCurrent" is
  // refused there, and the boot goes on without it.
  EXPECT_EQ(boot.store_after.Find(u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID), nullptr);
  bool refused = false;
  for (const std::string& line : boot.variable_writes)
    refused = refused || (line.find("SetVariable LastBootCurrent") != std::string::npos &&
                          line.find("EFI_INVALID_PARAMETER") != std::string::npos);
  EXPECT_TRUE(refused) << boot.boot_log;
  EXPECT_EQ(Value(boot.store_after, u"BootState", BOOT_STATE_VARIABLE_GUID), (std::vector<UINT8>{1, 0, 0, 0}));
}

// The description of Boot#### `number` in the store: EFI_LOAD_OPTION bytes
// from offset 6 (attributes, path list length) up to the terminator.
std::u16string OptionDescription(const VariableStore& store, const std::vector<UINT8>& number) {
  if (number.size() != 2) return u"";
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string name = u"Boot";
  const UINT16 value = static_cast<UINT16>(number[0] | number[1] << 8);
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(static_cast<char16_t>(kHex[(value >> shift) & 0xF]));
  const std::vector<UINT8> option = Value(store, name, EFI_GLOBAL_VARIABLE_GUID);
  std::u16string description;
  for (size_t i = 6; i + 1 < option.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(option[i] | option[i + 1] << 8);
    if (c == 0) break;
    description.push_back(c);
  }
  return description;
}

TEST(ReferenceBoardBoot, AFirstBootFromAnEmptyStoreBootsTheSataDiskThroughAtaHdd0) {
  const Scenario scenario = ReadScenarioFile(std::string(BOARDS_DIR) + "/reference/scenarios/first-boot.json");
  const std::vector<ScenarioBoot> boots = RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  const ScenarioBoot& boot = boots[0];
  EXPECT_EQ(boot.end, ScenarioEnd::HandedOver) << boot.end_detail;
  EXPECT_EQ(boot.end_detail, "ExitBootServices by osloader");
  const StartedImage* loader = boot.Started("osloader");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->parent, "BootManagerDriver");
  EXPECT_EQ(loader->device_path.rfind("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,", 0), 0u)
      << loader->device_path;
  EXPECT_EQ(OptionDescription(boot.store_after, Value(boot.store_after, u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID)),
            u"ATA HDD0:");
}

}  // namespace
