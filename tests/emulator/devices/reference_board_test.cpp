/*
 * Connects the whole reference board and checks where its devices end up, that the OS loader
 * starts from the SATA disk, and that the drivers can be taken away again. PCI functions and media
 * are put on the board before the connect; from the root bridge a recursive connect then builds
 * storage and USB handles on top of the PCI ones. Teardown goes the other way, with the PCI host
 * last.
 */
#include "emulator/devices/reference_board.h"

#include <gtest/gtest.h>

#include "emulator/core/boot_end.h"
#include "emulator/devices/os_loader.h"
#include "emulator/devices/pci_host.h"
#include "emulator/devices/storage_drivers.h"
#include "emulator/devices/usb_drivers.h"
#include "tests/emulator/devices/device_test_support.h"

namespace emulator {
namespace {

using testing::HandleAt;
using testing::PathBytes;

// The disk on SATA port 0, its first GPT partition and the file on it. The HD node gives the
// partition's signature, its first block 0x800 and its length 0x32000, so the next partition can
// start at 0x32800, as the device table below expects.
constexpr char16_t kLoaderPath[] =
    u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
    u"HD(1,GPT,D5716D0B-88D8-44B1-8A1A-5574EC30CB08,0x800,0x32000)/"
    u"\\EFI\\BOOT\\BOOTX64.EFI";

class ReferenceBoardTest : public ::testing::Test {
 protected:
  ReferenceBoardTest() {
    AddReferenceBoardPci(board_);
    // All three optional devices are switched on because the device table expects them. The USB
    // keyboard is given the address of keys_.
    storage_ =
        BuildReferenceBoardStorage(board_, {.cd_drive = true, .usb_stick = true, .usb_keyboard = &keys_});
  }

  // board_ stands before the three driver sets built on it. Members are destroyed in reverse, so
  // USB goes first, then storage, then the PCI host, and the board outlives them.
  Platform platform_;
  EFI_BOOT_SERVICES* bs_ = platform_.BootServices();
  BoardHardware board_;
  KeyScript keys_;
  ReferenceStorage storage_;
  PciHost pci_{board_};
  StorageDrivers storage_drivers_{board_};
  UsbDrivers usb_drivers_{board_};
};

TEST_F(ReferenceBoardTest, DevicesSitAtTheDocumentedPaths) {
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, true), EFI_SUCCESS);
  struct Expected {
    const char* path;
    const EFI_GUID* protocol;
  };
  // The protocol tells how far the drivers must get at each path: PCI I/O asks for no more than
  // enumeration, USB2_HC for a running host controller, and a file system for a volume that could
  // be read.
  const Expected devices[] = {
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)", &EFI_BLOCK_IO_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
       "HD(1,GPT,D5716D0B-88D8-44B1-8A1A-5574EC30CB08,0x800,0x32000)",
       &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
       "HD(2,GPT,D97756A6-A035-4474-A993-751D9F885C93,0x32800,0x7FCD7DF)",
       &EFI_BLOCK_IO_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/CDROM(0x0,0x14,0x2000)",
       &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x0,0x0)", &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)", &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1A,0x0)", &EFI_USB2_HC_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1D,0x0)", &EFI_USB2_HC_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1F,0x5)", &EFI_PCI_IO_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x1C,0x7)", &EFI_PCI_IO_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x2,0x0)", &EFI_PCI_IO_PROTOCOL_GUID},
      {"PciRoot(0x0)/Pci(0x19,0x0)", &EFI_PCI_IO_PROTOCOL_GUID},
  };
  for (const Expected& device : devices) {
    EFI_HANDLE handle = HandleAt(device.path);
    // A missing handle ends the test, as there is nothing to query; a missing protocol is noted
    // and the loop goes on.
    ASSERT_NE(handle, nullptr) << device.path;
    EXPECT_NE(platform_.Handles().Interface(handle, *device.protocol), nullptr) << device.path;
  }
  // The data partition carries no volume, and the IDE controller no device.
  EXPECT_EQ(platform_.Handles().HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).size(), 3u);
  // Disk information belongs to a whole drive and not to its partitions, so the SATA disk counts
  // once.
  EXPECT_EQ(platform_.Handles().HandlesWith(EFI_DISK_INFO_PROTOCOL_GUID).size(), 3u)
      << "SATA disk, CD, USB stick";
}

TEST_F(ReferenceBoardTest, TheOsLoaderRecordsItsStartAndHandsTheMachineOver) {
  RegisterOsLoader();
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, true), EFI_SUCCESS);
  auto path = PathBytes(kLoaderPath);
  // Starts as an error, so the check below also fails if the boot ends before LoadImage returns.
  EFI_STATUS load = EFI_NOT_STARTED;
  BootEnd end = RunBoot([&] {
    EFI_HANDLE image = nullptr;
    // No source buffer is passed, so the image has to be read from the disk through the path.
    load = bs_->LoadImage(false, platform_.CoreImageHandle(),
                          reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data()), nullptr, 0, &image);
    if (!EFI_ERROR(load)) bs_->StartImage(image, nullptr, nullptr);
  });
  EXPECT_EQ(load, EFI_SUCCESS);
  EXPECT_EQ(end.reason, BootEndReason::HandedOver);
  auto notes = platform_.Log().OfKind("os-loader");
  ASSERT_EQ(notes.size(), 1u);
  // The image is started directly and not by way of a boot option, so the note must report neither
  // BootCurrent nor load options.
  EXPECT_EQ(notes[0].text, "osloader: started from " + testing::Narrow(kLoaderPath) +
                               "; BootCurrent not set; 0 bytes of load options");
  ASSERT_EQ(platform_.Images().Starts().size(), 1u);
  EXPECT_EQ(platform_.Images().Starts()[0].name, "osloader");
}

// Each driver set stops its drivers before its objects go: no handle is left
// with an interface into freed memory for the drivers that stay to call.
TEST(ReferenceBoardTeardown, DriversGoingAwayTakeTheirHandlesWithThem) {
  Platform platform;
  BoardHardware board;
  KeyScript keys;
  AddReferenceBoardPci(board);
  BuildReferenceBoardStorage(board, {.cd_drive = true, .usb_stick = true, .usb_keyboard = &keys});
  // Held by pointer so that each set can be destroyed at a chosen point while the platform and the
  // board live on.
  auto pci = std::make_unique<PciHost>(board);
  auto storage = std::make_unique<StorageDrivers>(board);
  auto usb = std::make_unique<UsbDrivers>(board);
  ASSERT_EQ(platform.BootServices()->ConnectController(pci->RootBridgeHandle(), nullptr, nullptr, true),
            EFI_SUCCESS);
  const HandleDatabase& handles = platform.Handles();
  // Shows that USB handles existed; otherwise the checks for none after the reset would prove
  // nothing.
  ASSERT_FALSE(handles.HandlesWith(EFI_USB_IO_PROTOCOL_GUID).empty());

  usb.reset();
  EXPECT_TRUE(handles.HandlesWith(EFI_USB_IO_PROTOCOL_GUID).empty());
  EXPECT_TRUE(handles.HandlesWith(EFI_USB2_HC_PROTOCOL_GUID).empty());
  EXPECT_TRUE(handles.HandlesWith(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID).empty());
  // One disk, two partitions, one CD drive and one boot image make 5. The stick's block device has
  // gone with the USB drivers, although the storage drivers still run.
  EXPECT_EQ(handles.HandlesWith(EFI_BLOCK_IO_PROTOCOL_GUID).size(), 5u)
      << "the SATA disk and its partitions, the CD drive and its boot image";

  storage.reset();
  EXPECT_TRUE(handles.HandlesWith(EFI_BLOCK_IO_PROTOCOL_GUID).empty());
  EXPECT_TRUE(handles.HandlesWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID).empty());

  // Last, because the storage and USB drivers worked on the PCI handles that disappear here.
  pci.reset();
  EXPECT_TRUE(handles.HandlesWith(EFI_PCI_IO_PROTOCOL_GUID).empty());
  EXPECT_TRUE(handles.HandlesWith(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID).empty());
}

}  // namespace
}  // namespace emulator
