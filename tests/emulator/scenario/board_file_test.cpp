// The reference board's files: they parse, and the board they describe is
// the one the drivers' board tables name.
#include "emulator/scenario/board_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/scenario_file.h"
#include "emulator/scenario/wide_text.h"

namespace emulator {
namespace {

const std::string kReference = std::string(BOARDS_DIR) + "/reference";

std::string PciPath(const BoardDescription& board, const std::string& name) {
  const board::PciFunction* function = board.FindPci(name);
  return function == nullptr ? "(none)" : Ucs2ToUtf8(board::PciDevicePathText(function->location));
}

TEST(ReferenceBoard, HasTheFunctionsOfTheBoardTables) {
  const BoardDescription board = ReadBoardFile(BoardFilePath(kReference));
  EXPECT_EQ(board.name, "reference");
  struct Case {
    const char* function;
    const char* path;
    UINT32 class_code;
  };
  const Case kCases[] = {
      {"sata", "PciRoot(0x0)/Pci(0x1F,0x2)", 0x010601},
      {"sata-ide", "PciRoot(0x0)/Pci(0x1F,0x5)", 0x010185},
      {"usb-xhci", "PciRoot(0x0)/Pci(0x14,0x0)", 0x0C0330},
      {"usb-ehci", "PciRoot(0x0)/Pci(0x1A,0x0)", 0x0C0320},
      {"usb-uhci", "PciRoot(0x0)/Pci(0x1D,0x0)", 0x0C0300},
      {"root-port-1", "PciRoot(0x0)/Pci(0x1C,0x0)", 0x060400},
      {"lan", "PciRoot(0x0)/Pci(0x19,0x0)", 0x020000},
      {"lpc", "PciRoot(0x0)/Pci(0x1F,0x0)", 0x060100},
      {"graphics", "PciRoot(0x0)/Pci(0x2,0x0)", 0x030000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(PciPath(board, c.function), c.path);
    ASSERT_NE(board.FindPci(c.function), nullptr);
    EXPECT_EQ(board.FindPci(c.function)->class_code, c.class_code);
    // The text is one the platform's converter takes, as the board tables' texts are.
    EXPECT_TRUE(TextToDevicePath(Utf8ToUcs2(c.path).value()).has_value());
  }
  // The root ports are bridges, with the PCI Express capability the platform data reads.
  const auto config = board::ConfigSpaceBytes(*board.FindPci("root-port-1"));
  EXPECT_EQ(config[0x0E] & 0x7F, 1) << "header type of a bridge";
  EXPECT_EQ(config[0x34], 0x40);
  EXPECT_EQ(config[0x53] & 0x20, 0x20) << "link active";

  ASSERT_EQ(board.disks.size(), 1u);
  const board::Disk& disk = board.disks[0];
  EXPECT_EQ(PciPath(board, disk.controller), "PciRoot(0x0)/Pci(0x1F,0x2)");
  ASSERT_FALSE(disk.partitions.empty());
  EXPECT_TRUE(disk.partitions[0].efi_system);
  // The removable-media default file and the installed system's own loader.
  ASSERT_EQ(disk.partitions[0].files.size(), 2u);
  EXPECT_EQ(disk.partitions[0].files[0].path, "\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_EQ(disk.partitions[0].files[0].program, "osloader");
  EXPECT_EQ(disk.partitions[0].files[1].path, "\\EFI\\debian\\grubx64.efi");
  EXPECT_EQ(disk.partitions[0].files[1].program, "grub");
  EXPECT_EQ(PciPath(board, board.keyboards.at(0).controller), "PciRoot(0x0)/Pci(0x1F,0x0)");
  EXPECT_EQ(PciPath(board, board.serial_ports.at(0).controller), "PciRoot(0x0)/Pci(0x1F,0x0)");
  EXPECT_EQ(PciPath(board, board.displays.at(0).controller), "PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ(PciPath(board, board.network_cards.at(0).controller), "PciRoot(0x0)/Pci(0x19,0x0)");
  // It closes what Debian's OVMF closes at the end of DXE; a board that says nothing closes nothing.
  EXPECT_TRUE(board.end_of_dxe.defer_images);
  EXPECT_TRUE(board.end_of_dxe.lock_global_variables);
  EXPECT_FALSE(ParseBoard(R"({"name": "bare"})", "bare").end_of_dxe.defer_images);
}

TEST(ReferenceBoard, EveryScenarioFileParses) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kReference + "/scenarios")) {
    SCOPED_TRACE(entry.path().string());
    const Scenario scenario = ReadScenarioFile(entry.path().string());
    EXPECT_EQ(scenario.board.name, "reference");
    EXPECT_GE(scenario.BootCount(), 1u);
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace emulator
