// The first end-to-end boot: the whole BDS phase on a board with a SATA disk
// whose EFI system partition holds an installed operating system's loader,
// named by the short-form hard-drive path an OS installer writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/boot_return.h"
#include "tests/bootmanager/boot/device_tree.h"
#include "tests/bootmanager/core/bds_platform.h"
#include "uefi/load_option.h"

namespace {

constexpr char kEsp[] =
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)";
constexpr char kShortForm[] = "HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)/\\EFI\\debian\\grubx64.efi";

// EFI_LOAD_OPTION bytes: attributes, path list length, description, paths.
std::vector<UINT8> LoadOption(UINT32 attributes, const std::u16string& description, const std::vector<UINT8>& path) {
  std::vector<UINT8> bytes = {static_cast<UINT8>(attributes), static_cast<UINT8>(attributes >> 8),
                              static_cast<UINT8>(attributes >> 16), static_cast<UINT8>(attributes >> 24),
                              static_cast<UINT8>(path.size()), static_cast<UINT8>(path.size() >> 8)};
  for (char16_t c : description + u'\0') bytes.insert(bytes.end(), {static_cast<UINT8>(c), static_cast<UINT8>(c >> 8)});
  bytes.insert(bytes.end(), path.begin(), path.end());
  return bytes;
}

// An OS loader that takes the machine over, as a booted operating system
// does. ExitBootServices does not come back, so nothing here owns memory.
alignas(8) UINT8 gMemoryMap[256 * 1024];
EFI_STATUS TakeOver(EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
  UINTN size = sizeof(gMemoryMap);
  UINTN key = 0;
  UINTN descriptorSize = 0;
  UINT32 version = 0;
  st->BootServices->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(gMemoryMap), &key, &descriptorSize,
                                 &version);
  return st->BootServices->ExitBootServices(image, key);
}

TEST(InstalledOsBoot, BootOrderBootsTheLoaderThroughTheHardDriveShortFormAndTheOsTakesOver) {
  bds_test::BdsPlatform platform;
  boot_test::DeviceTree tree;
  tree.Add("PciRoot(0x0)/Pci(0x1F,0x2)");
  tree.AddBlockDevice("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
  tree.AddFileSystem(kEsp, {{u"\\EFI\\debian\\grubx64.efi", "grub"}});
  platform.Core().Images().RegisterProgram("grub", TakeOver);
  const std::vector<UINT8> option = LoadOption(LOAD_OPTION_ACTIVE, u"debian", boot_test::PathOf(kShortForm));
  platform.SetGlobalVariable(u"Boot0001", bds_test::kNonVolatile, option);
  platform.SetGlobalVariable(u"BootOrder", bds_test::kNonVolatile, std::vector<UINT8>{1, 0});
  platform.Core().SetLimits({.max_time = 60 * emulator::kTicksPerSecond});

  const emulator::BootEnd end = platform.RunDxeAndBds();

  EXPECT_EQ(end.reason, emulator::BootEndReason::HandedOver) << end.details;
  EXPECT_EQ(end.image, "grub");
  ASSERT_FALSE(platform.Core().Images().Starts().empty());
  const auto& start = platform.Core().Images().Starts().back();
  EXPECT_EQ(start.name, "grub");
  EXPECT_EQ(start.device_path, boot_test::PathOf(std::string(kEsp) + "/\\EFI\\debian\\grubx64.efi"));
  // The OS took over: the boot it was started by is still marked as running.
  EXPECT_EQ(platform.GlobalVariable(u"BootCurrent"), (std::vector<UINT8>{1, 0}));
  EXPECT_EQ(platform.GlobalVariable(u"LastBootCurrent"), (std::vector<UINT8>{1, 0}));
  EXPECT_EQ(platform.Variable(u"BootState", BOOT_STATE_VARIABLE_GUID), (std::vector<UINT8>{1, 0, 0, 0}));
  EXPECT_EQ(platform.GlobalVariable(u"Boot0001"), option) << "the option is left as the installer wrote it";
  const auto watchdog = platform.LogOf({"watchdog"});
  ASSERT_FALSE(watchdog.empty());
  EXPECT_EQ(watchdog.back(), "watchdog: armed for 300 s, code 0");
}

}  // namespace
