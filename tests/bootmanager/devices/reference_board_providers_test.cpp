// The providers on the reference board built from its files: the emulated
// AHCI controller, USB host controllers with their mass-storage stack and
// the network card, at the paths the board tables name.
#include <gtest/gtest.h>

#include "boot/boot_load_option.h"
#include "core/bds_entry.h"
#include "devices/platform_boot_configuration.h"
#include "devices/boot_option_providers.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/board_devices.h"
#include "emulator/scenario/board_file.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "options/load_option_list.h"
#include "tables/table_device_path.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

namespace pb = emulator::path_bytes;

class ReferenceBoard : public ::testing::Test {
 protected:
  ReferenceBoard() : board_(emulator::ReadBoardFile(std::string(BOARDS_DIR) + "/reference/board.json")) {
    bds_.UseTablesWithoutDriver();
    bootmanager::mImageHandle = bds_.Core().Images().CreateBuiltinImage("BootManagerDriver");
  }
  std::vector<std::string> Expand(const char16_t* text) {
    EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
    EXPECT_EQ(bootmanager::TableTextToDevicePath(text, &node), EFI_SUCCESS);
    EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
    UINTN count = 0;
    bootmanager::ExpandBootOptionProtocolNode(node, &paths, &count);
    bootmanager::ReleasePool(node);
    std::vector<std::string> texts;
    const EFI_DEVICE_PATH_PROTOCOL* path = paths;
    for (UINTN i = 0; i < count; ++i, path = bootmanager::NextPackedDevicePath(path)) {
      auto t = emulator::DevicePathToText(pb::Copy(path), false, true);
      texts.emplace_back(t->begin(), t->end());
    }
    bootmanager::ReleasePool(paths);
    return texts;
  }
  bds_test::BdsPlatform bds_;
  emulator::BoardDescription board_;
};

TEST_F(ReferenceBoard, AtaHdd0FindsTheDirectlyAttachedSataDisk) {
  emulator::BoardDevices devices(board_, {});
  bootmanager::RegisterBootOptionProviders();
  EXPECT_EQ(Expand(u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 00)"),
            std::vector<std::string>{"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"});
}

TEST_F(ReferenceBoard, AtaHdd0BootsTheOsLoaderOfTheSataDisk) {
  emulator::BoardDevices devices(board_, {});
  bootmanager::RegisterBootOptionProviders();
  bootmanager::mSystemConfiguration.UefiBootEnabled = 1;
  bds_.Core().Images().RegisterProgram("osloader", [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; });
  EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
  ASSERT_EQ(bootmanager::TableTextToDevicePath(u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 00)", &node),
            EFI_SUCCESS);
  ASSERT_EQ(bootmanager::CreateLoadOption(8, bootmanager::LOAD_OPTION_TYPE_BOOT, LOAD_OPTION_ACTIVE, u"ATA HDD0:", node,
                                          0, nullptr, nullptr),
            EFI_SUCCESS);
  bootmanager::ReleasePool(node);
  UINT32 crc = 0;
  ASSERT_EQ(bootmanager::GetBootOptionCrc(8, &crc), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::BootLoadOption(8, crc), EFI_SUCCESS);
  ASSERT_EQ(bds_.Core().Images().Starts().size(), 1u);
  EXPECT_EQ(bds_.Core().Images().Starts()[0].name, "osloader");
}

}  // namespace
