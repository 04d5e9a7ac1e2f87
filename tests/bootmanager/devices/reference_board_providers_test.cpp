// The providers on the reference board built from its files: the emulated
// AHCI controller, USB host controllers with their mass-storage stack and
// the network card, at the paths the board tables name.
#include <gtest/gtest.h>

#include <cstdio>

#include "boot/boot_load_option.h"
#include "core/bds_entry.h"
#include "devices/platform_boot_configuration.h"
#include "devices/boot_option_providers.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/board_devices.h"
#include "emulator/scenario/board_file.h"
#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/scenario_runner.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "options/load_option_list.h"
#include "tables/table_device_path.h"
#include "tests/bootmanager/core/bds_platform.h"
#include "tests/support/partitionless_stick.h"

namespace {

namespace pb = emulator::path_bytes;

// Holds the board as data that a test may still change. The devices exist only once the test
// builds BoardDevices from `board_`, so changes such as an added stick must come before that.
// `bds_` is declared first and is therefore ready before the board file is read.
class ReferenceBoard : public ::testing::Test {
 protected:
  ReferenceBoard() : board_(emulator::ReadBoardFile(std::string(BOARDS_DIR) + "/reference/board.json")) {
    bds_.UseTablesWithoutDriver();
    // Set by hand, because the tests call the boot manager's functions directly.
    bootmanager::mImageHandle = bds_.Core().Images().CreateBuiltinImage("BootManagerDriver");
  }
  std::vector<std::string> Expand(const char16_t* text) {
    EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
    EXPECT_EQ(bootmanager::TableTextToDevicePath(text, &node), EFI_SUCCESS);
    EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
    UINTN count = 0;
    // The status is ignored on purpose of the callers: a class without a device shows as an empty
    // list, which the stick tests compare against.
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

// The index byte 00 asks for the first disk. In the expected path the disk is on port 0, and
// 0xFFFF in the second place means that no port multiplier lies between.
TEST_F(ReferenceBoard, AtaHdd0FindsTheDirectlyAttachedSataDisk) {
  emulator::BoardDevices devices(board_, {});
  bootmanager::RegisterBootOptionProviders();
  EXPECT_EQ(Expand(u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 00)"),
            std::vector<std::string>{"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"});
}

TEST_F(ReferenceBoard, AtaHdd0BootsTheOsLoaderOfTheSataDisk) {
  emulator::BoardDevices devices(board_, {});
  bootmanager::RegisterBootOptionProviders();
  // Switched on directly in the global copy, since this test does not read the "System" variable.
  bootmanager::mSystemConfiguration.UefiBootEnabled = 1;
  // The program returns success instead of leaving boot services, so BootLoadOption comes back and
  // its status can be checked.
  bds_.Core().Images().RegisterProgram("osloader", [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; });
  EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
  ASSERT_EQ(bootmanager::TableTextToDevicePath(u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 00)", &node),
            EFI_SUCCESS);
  ASSERT_EQ(bootmanager::CreateLoadOption(8, bootmanager::LOAD_OPTION_TYPE_BOOT, LOAD_OPTION_ACTIVE, u"ATA HDD0:", node,
                                          0, nullptr, nullptr),
            EFI_SUCCESS);
  // The option has been created by now and has to work without the caller's node.
  bootmanager::ReleasePool(node);
  UINT32 crc = 0;
  // BootLoadOption takes a checksum next to the number, so it is computed from option 8 after its
  // creation.
  ASSERT_EQ(bootmanager::GetBootOptionCrc(8, &crc), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::BootLoadOption(8, crc), EFI_SUCCESS);
  ASSERT_EQ(bds_.Core().Images().Starts().size(), 1u);
  EXPECT_EQ(bds_.Core().Images().Starts()[0].name, "osloader");
}


struct StickCase {
  const char* what;
  UINT64 blocks;
  bool removable;
  bool floppy;  // found by the USB floppy class, else by the USB hard-disk class
};
void PrintTo(const StickCase& c, std::ostream* out) { *out << c.what; }

// Sizes are in blocks of 512 bytes: 2880 make 1440 KiB, 0x80000 make 256 MiB, and one GiB is 1 <<
// 21 blocks, so 8 << 21 make 8 GiB. The first two cases are floppies by their FAT type even on
// fixed media; with FAT32 the removable flag decides, as the last two cases differ in nothing
// else.
constexpr StickCase kStickCases[] = {
    {"a 1.44 MB floppy image: FAT12", 2880, true, true},
    {"a 256 MiB stick: FAT16, even on fixed media", 0x80000, false, true},
    {"an 8 GiB stick of removable media: FAT32", 8ULL << 21, true, true},
    {"an 8 GiB stick that calls itself a fixed disk: FAT32", 8ULL << 21, false, false},
};

// ReferenceBoard is a plain fixture, so the parameter comes in through the separate interface
// class.
class PartitionlessUsbStick : public ReferenceBoard, public testing::WithParamInterface<StickCase> {};

TEST_P(PartitionlessUsbStick, IsAUsbFloppyOrHardDiskByItsBootSector) {
  const StickCase& c = GetParam();
  // Has to come before BoardDevices is built, or the stick would not be among the devices.
  board_.usb.push_back(
      tests::PartitionlessStick(c.blocks, c.removable, {{.path = "\\EFI\\BOOT\\BOOTX64.EFI", .program = "usbloader"}}));
  emulator::BoardDevices devices(board_, {});
  bootmanager::RegisterBootOptionProviders();
  const std::vector<std::string> stick = {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)"};
  const std::vector<std::string> none;
  // The same stick is asked for through both classes, first USB floppy and then USB hard disk. It
  // must be in exactly one of them, so a stick that both or neither class claims fails the test.
  EXPECT_EQ(Expand(u"BootOptionProtocol(a215f06f-3088-43b5-a8b8-641009461e49)"), c.floppy ? stick : none);
  EXPECT_EQ(Expand(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)"), c.floppy ? none : stick);
}

INSTANTIATE_TEST_SUITE_P(Media, PartitionlessUsbStick, testing::ValuesIn(kStickCases));

// The description of the option that BootCurrent names, from the store.
std::u16string BootCurrentDescription(const emulator::VariableStore& store) {
  const emulator::Variable* current = store.Find(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID);
  // Anything but a two-byte value gives an empty description, as does an option that is not in the
  // store.
  if (current == nullptr || current->data.size() != 2) return u"";
  char name[9];
  // The number is stored low byte first: the bytes 0x0A 0x00 give "Boot000A". The array holds
  // these eight characters and the terminator.
  std::snprintf(name, sizeof name, "Boot%04X", current->data[0] | current->data[1] << 8);
  const emulator::Variable* option = store.Find(std::u16string(name, name + 8), EFI_GLOBAL_VARIABLE_GUID);
  std::u16string description;
  // A load option starts with four bytes of attributes and two bytes of path-list length, so the
  // description begins at byte 6. It ends at the zero character, or at the end of the data if
  // there is none.
  for (size_t i = 6; option != nullptr && i + 1 < option->data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(option->data[i] | option->data[i + 1] << 8);
    if (c == 0) break;
    description.push_back(c);
  }
  return description;
}

// Flash sticks report removable media, QEMU's usb-storage a fixed disk:
// both are USB hard disks.
class ReferenceBoardFirstBoot : public testing::TestWithParam<bool> {};

TEST_P(ReferenceBoardFirstBoot, AUsbStickOnTheXhciBootsBeforeTheSataDiskThroughUsbHdd) {
  emulator::Scenario scenario =
      emulator::ReadScenarioFile(std::string(BOARDS_DIR) + "/reference/scenarios/first-boot.json");
  emulator::board::Disk stick;
  stick.name = "usb-stick";
  // The one thing that differs between the two runs. This stick has a partition, unlike the ones
  // above, and must count as a hard disk either way.
  stick.removable = GetParam();
  // 0x100000 blocks of 512 bytes are 512 MiB, of which the EFI system partition below takes
  // 0x10000 blocks, or 32 MiB.
  stick.blocks = 0x100000;
  stick.model = "USB FLASH";
  emulator::board::Partition esp;
  esp.efi_system = true;
  esp.blocks = 0x10000;
  esp.files = {{.path = "\\EFI\\BOOT\\BOOTX64.EFI", .program = "usbloader"}};
  stick.partitions = {esp};
  scenario.board.usb.push_back(
      {.controller = "00:14.0", .port = 2, .kind = emulator::board::UsbDeviceKind::MassStorage,
       .vendor_id = 0x0781, .product_id = 0x5567, .disk = stick});
  // This loader takes over the machine instead of returning, so the boot ends with it and the
  // options after it are not tried.
  scenario.programs["usbloader"] = {emulator::ProgramAction::HandOver};
  const std::vector<emulator::ScenarioBoot> boots = emulator::RunScenario(scenario);
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_EQ(boots[0].end_detail, "ExitBootServices by usbloader");
  EXPECT_EQ(boots[0].Started("osloader"), nullptr) << "the SATA disk comes later in the order";
  // That the right loader ran does not show which option led to it, so the option is looked up in
  // the variables left after the boot.
  EXPECT_EQ(BootCurrentDescription(boots[0].store_after), u"USB HDD:");
}

INSTANTIATE_TEST_SUITE_P(Media, ReferenceBoardFirstBoot, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("RemovableMedia") : std::string("FixedMedia");
                         });

}  // namespace
