// The reference board built from its files: once connected, its devices sit
// at the device paths the drivers' board tables name.
#include "emulator/scenario/board_devices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/board_file.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"

namespace emulator {
namespace {

// Builds the emulated devices of a parsed board file, connects them from the PCI root bridge down,
// and checks the text of the device paths that appear. PathsWith turns the handles carrying a
// protocol into path texts, and HasPrefix compares those texts by their beginning. Connecting has
// to come first, because the later queries look for what it puts on the handles. The same test
// then loads an image from the system partition, and a separate one checks the bytes that terminal
// keys turn into.
std::vector<std::string> PathsWith(Platform& platform, const EFI_GUID& protocol) {
  std::vector<std::string> paths;
  for (EFI_HANDLE handle : platform.Handles().HandlesWith(protocol)) {
    auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
        platform.Handles().Interface(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
    // A handle without a device path is left out, so the sizes checked below count only handles
    // that have one. A path that cannot be converted still counts, as "(malformed)".
    if (path == nullptr) continue;
    auto text = DevicePathToText({reinterpret_cast<const UINT8*>(path), path_bytes::Size(path)}, false, true);
    paths.push_back(text ? Ucs2ToUtf8(*text) : "(malformed)");
  }
  return paths;
}

// Searching backwards from position 0 can only match at the very start. A prefix also matches the
// paths below it: the Sata(...) text matches the disk and its HD(...) partitions alike.
bool HasPrefix(const std::vector<std::string>& paths, const std::string& prefix) {
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& p) { return p.rfind(prefix, 0) == 0; });
}

TEST(ReferenceBoardDevices, AppearAtTheBoardTablesPathsOnceConnected) {
  const BoardDescription board = ReadBoardFile(std::string(BOARDS_DIR) + "/reference/board.json");
  Platform platform;
  // The platform is declared before the devices, so it is destroyed after them.
  BoardDevices devices(board, {});
  ASSERT_EQ(platform.BootServices()->ConnectController(devices.RootBridge(), nullptr, nullptr, true),
            EFI_SUCCESS);

  const auto block_io = PathsWith(platform, EFI_BLOCK_IO_PROTOCOL_GUID);
  EXPECT_TRUE(HasPrefix(block_io, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)"))
      << ::testing::PrintToString(block_io);
  // The text stops after "GPT," so that the partition's signature, start and size are not pinned
  // here.
  EXPECT_TRUE(HasPrefix(block_io, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,"));
  const auto file_systems = PathsWith(platform, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  ASSERT_EQ(file_systems.size(), 1u)
      << "the EFI system partition only: the data partition has no file system";
  EXPECT_TRUE(HasPrefix(file_systems, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,"));

  const auto text_in = PathsWith(platform, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
  EXPECT_TRUE(HasPrefix(text_in, "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)"))
      << ::testing::PrintToString(text_in);
  EXPECT_TRUE(HasPrefix(
      text_in, "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()"))
      << ::testing::PrintToString(text_in);
  const auto text_out = PathsWith(platform, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID);
  EXPECT_TRUE(HasPrefix(text_out, "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"))
      << ::testing::PrintToString(text_out);

  // The OS loader loads from the removable-media default file of the system partition.
  platform.Images().RegisterProgram("osloader", [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; });
  EFI_HANDLE esp = platform.Handles().HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).at(0);
  auto* esp_path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      platform.Handles().Interface(esp, EFI_DEVICE_PATH_PROTOCOL_GUID));
  const auto file_node = TextToDeviceNode(u"\\EFI\\BOOT\\BOOTX64.EFI").value();
  // LoadImage gets a view of these bytes, so the variable has to outlive the call.
  path_bytes::Bytes loader_path =
      path_bytes::AppendNode(esp_path, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(file_node.data()));
  EFI_HANDLE image = nullptr;
  // With no source buffer, the image must be found through the device path, which exercises the
  // disk, partition and file system together.
  ASSERT_EQ(platform.BootServices()->LoadImage(false, platform.CoreImageHandle(),
                                               path_bytes::View(loader_path), nullptr, 0, &image),
            EFI_SUCCESS);
  EXPECT_EQ(platform.Images().ImageName(image), "osloader");
  EXPECT_EQ(platform.BootServices()->UnloadImage(image), EFI_SUCCESS);

  // The texts were copied before the image was loaded, so this still examines the state right
  // after connecting.
  EXPECT_TRUE(HasPrefix(text_in, "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)")) << "the USB keyboard";
  EXPECT_TRUE(
      HasPrefix(PathsWith(platform, EFI_LOAD_FILE_PROTOCOL_GUID), "PciRoot(0x0)/Pci(0x19,0x0)/MAC(00151"))
      << "the network card's PXE boot";
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(devices.NotBuilt().empty()) << devices.NotBuilt().front();
}

// Each case sets one field and leaves the other at its default. A character passes through as its
// own byte, and a key without a sequence gives an empty string.
TEST(TerminalKeys, ScanCodeKeysBecomeTheSequencesEveryTerminalDecodes) {
  EXPECT_EQ(TerminalKeyBytes({.scan_code = 0x08}), "\x1b[3~");   // Delete
  EXPECT_EQ(TerminalKeyBytes({.scan_code = 0x0C}), "\x1b[12~");  // F2
  EXPECT_EQ(TerminalKeyBytes({.scan_code = 0x17}), "\x1b");      // Esc
  EXPECT_EQ(TerminalKeyBytes({.unicode_char = u'y'}), "y");
  EXPECT_EQ(TerminalKeyBytes({.scan_code = 0x48}), "") << "Pause has no terminal sequence";
}

}  // namespace
}  // namespace emulator
