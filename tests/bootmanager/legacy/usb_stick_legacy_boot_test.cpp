// Legacy boots of USB sticks on the board with a legacy BIOS, through the
// emulated USB mass-storage stack: a stick without a BBS entry of its own
// gets one for the attempt, of the class its medium's boot sector gives it,
// and its record in the vendor boot-order table says which.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bds_entry.h"
#include "devices/device_connection.h"
#include "devices/platform_boot_configuration.h"
#include "emulator/scenario/board_devices.h"
#include "emulator/scenario/board_file.h"
#include "legacy/legacy_boot.h"
#include "lib/device_path_text.h"
#include "lib/pool_memory.h"
#include "tests/bootmanager/core/bds_platform.h"
#include "tests/support/partitionless_stick.h"

namespace {

constexpr char kStick[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)";
constexpr UINT32 kVendorTable = 0xFC010;  // where the board's "VBI$" block points
constexpr UINT32 kUsbRecords = 178;       // the table's USB device records, 8 bytes each


struct StickCase {
  const char* what;
  UINT64 blocks;
  bool removable;
  UINT8 kind;    // the record's kind: 2 a hard-disk-formatted floppy-class device, 0 a hard disk
  UINT8 number;  // its device number: index 200 or 210 and the class's offset
};
void PrintTo(const StickCase& c, std::ostream* out) { *out << c.what; }

class UsbStickLegacyBoot : public testing::TestWithParam<StickCase> {
 protected:
  UsbStickLegacyBoot() : board_(emulator::ReadBoardFile(std::string(BOARDS_DIR) + "/legacy-csm/board.json")) {
    bds_.UseTablesWithoutDriver();
    bootmanager::mImageHandle = bds_.Core().Images().CreateBuiltinImage("BootManagerDriver");
    bootmanager::mSystemConfiguration.LegacyBootEnabled = 1;
  }
  bds_test::BdsPlatform bds_;
  emulator::BoardDescription board_;
};

TEST_P(UsbStickLegacyBoot, APartitionlessStickIsAFloppyOrAHardDiskByItsBootSector) {
  const StickCase& c = GetParam();
  board_.usb.push_back(tests::PartitionlessStick(c.blocks, c.removable));
  emulator::BoardDevices devices(board_, {});
  ASSERT_EQ(bootmanager::ConnectAllHandles(), EFI_SUCCESS);
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  ASSERT_EQ(bootmanager::TextToDevicePath(u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)", &path), EFI_SUCCESS);
  EXPECT_EQ(bootmanager::LegacyBootDevicePath(path, 1, nullptr, 0), EFI_SUCCESS) << kStick;
  bootmanager::ReleasePool(path);
  ASSERT_EQ(devices.Csm()->LegacyBootCalls().size(), 1u);
  const auto record = devices.Csm()->Low().Read(kVendorTable + kUsbRecords, 7);
  EXPECT_EQ(record[2], 2) << "its port";
  EXPECT_EQ(record[4], c.kind);
  EXPECT_EQ(record[6], c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Media, UsbStickLegacyBoot,
    testing::Values(StickCase{"a 256 MiB stick: FAT16, a floppy-class device at 200", 0x80000, false, 2, 5},
                    StickCase{"an 8 GiB stick that calls itself fixed: FAT32, a hard disk at 210", 8ULL << 21,
                              false, 0, 25}));

}  // namespace
