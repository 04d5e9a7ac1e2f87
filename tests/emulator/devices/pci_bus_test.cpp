/*
 * Checks how PCI functions placed on an emulated board become UEFI handles, and how PCI I/O and
 * the root bridge protocol reach their configuration space. The fixture fills the board before a
 * test body runs, but no function has a handle until the root bridge is connected, so every test
 * except the root bridge one starts with that connect and then looks functions up by the text of
 * their device path. Where a test needs proof that a protocol call reached the hardware, it reads
 * the same function again through board_.
 */
#include <gtest/gtest.h>

#include "emulator/devices/pci_host.h"
#include "tests/emulator/devices/device_test_support.h"

namespace emulator {
namespace {

using testing::HandleAt;
using testing::PathBytes;
using testing::PathsWith;

// A small board: a host bridge, an LPC bridge and a SATA controller in one
// multi-function device, a root port with a network card behind it, and a
// device whose function 0 does not announce its second function.
class PciBusTest : public ::testing::Test {
 protected:
  PciBusTest() {
    // Locations are {bus, device, function}, so {0, 0x1F, 2} below turns up in the tests as
    // PciRoot(0x0)/Pci(0x1F,0x2).
    board_.AddPciFunction({0, 0, 0},
                          PciConfigSpace::Device(0x8086, 0x2E10, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_HOST, 0));
    board_.AddPciFunction({0, 0x1F, 0},
                          PciConfigSpace::Device(0x8086, 0x2918, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_ISA, 0));
    board_.AddPciFunction({0, 0x1F, 2},
                          PciConfigSpace::Device(0x8086, 0x2922, PCI_CLASS_MASS_STORAGE,
                                                 PCI_CLASS_MASS_STORAGE_SATADPA, PCI_IF_MASS_STORAGE_AHCI));
    // The last argument is the bus behind the port. It has to match the bus of the card added
    // next, or the card would not appear below Pci(0x1C,0x0).
    board_.AddPciFunction({0, 0x1C, 0}, PciConfigSpace::Bridge(0x8086, 0x2940, 1));
    board_.AddPciFunction({1, 0, 0}, PciConfigSpace::Device(0x8086, 0x10D3, PCI_CLASS_NETWORK, 0, 0));
    board_.AddPciFunction({0, 0x1D, 0},
                          PciConfigSpace::Device(0x8086, 0x2934, PCI_CLASS_SERIAL, PCI_CLASS_SERIAL_USB, 0));
    board_.AddPciFunction({0, 0x1D, 1},
                          PciConfigSpace::Device(0x8086, 0x2935, PCI_CLASS_SERIAL, PCI_CLASS_SERIAL_USB, 0));
    // With the multi-function bit clear in function 0, enumeration must not look at the higher
    // functions, so {0, 0x1D, 1} gets no handle although the board holds it.
    board_.FindPciFunction({0, 0x1D, 0})->Config().SetMultiFunction(false);
  }

  // Gives null both when no handle has this path and when the handle carries no PCI I/O, so
  // callers assert on one result.
  EFI_PCI_IO_PROTOCOL* PciIoAt(const std::string& path) {
    EFI_HANDLE handle = HandleAt(path);
    return handle ? static_cast<EFI_PCI_IO_PROTOCOL*>(
                        platform_.Handles().Interface(handle, EFI_PCI_IO_PROTOCOL_GUID))
                  : nullptr;
  }

  // The order of these members matters: platform_ must exist before bs_ is taken from it, and
  // board_ before pci_ is built on it. pci_ is built while the board is still empty, as the
  // constructor body adds the functions afterwards; they are looked for at connect time.
  Platform platform_;
  EFI_BOOT_SERVICES* bs_ = platform_.BootServices();
  BoardHardware board_;
  PciHost pci_{board_};
};

TEST_F(PciBusTest, RootBridgeConnectCreatesBusZeroFunctionsOnly) {
  EXPECT_EQ(testing::PathText(pci_.RootBridgeHandle()), "PciRoot(0x0)");
  EXPECT_TRUE(PathsWith(EFI_PCI_IO_PROTOCOL_GUID).empty()) << "no function before the bridge is connected";

  // Not recursive, so five of the board's seven functions get a handle: the card on bus 1 waits
  // for its port, and function 1 of device 0x1D stays hidden. The expected list runs by device and
  // function number, not in the order the board was filled.
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, false), EFI_SUCCESS);
  EXPECT_EQ(PathsWith(EFI_PCI_IO_PROTOCOL_GUID),
            (std::vector<std::string>{"PciRoot(0x0)/Pci(0x0,0x0)", "PciRoot(0x0)/Pci(0x1C,0x0)",
                                      "PciRoot(0x0)/Pci(0x1D,0x0)", "PciRoot(0x0)/Pci(0x1F,0x0)",
                                      "PciRoot(0x0)/Pci(0x1F,0x2)"}));

  // Connecting the root port enumerates its secondary bus.
  ASSERT_EQ(bs_->ConnectController(HandleAt("PciRoot(0x0)/Pci(0x1C,0x0)"), nullptr, nullptr, false),
            EFI_SUCCESS);
  EXPECT_NE(HandleAt("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)"), nullptr);
}

TEST_F(PciBusTest, RecursiveConnectReachesFunctionsBehindRootPorts) {
  // The recursive flag makes this one call start the root port too: five functions on bus 0 and
  // the card on bus 1 make six.
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, true), EFI_SUCCESS);
  EXPECT_EQ(PathsWith(EFI_PCI_IO_PROTOCOL_GUID).size(), 6u);
  EFI_PCI_IO_PROTOCOL* nic = PciIoAt("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)");
  ASSERT_NE(nic, nullptr);
  UINTN segment, bus, device, function;
  ASSERT_EQ(nic->GetLocation(nic, &segment, &bus, &device, &function), EFI_SUCCESS);
  EXPECT_EQ(std::vector<UINTN>({segment, bus, device, function}), std::vector<UINTN>({0, 1, 0, 0}));

  // Disconnecting the root bridge takes everything below it away, bridges' children first.
  ASSERT_EQ(bs_->DisconnectController(pci_.RootBridgeHandle(), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(PathsWith(EFI_PCI_IO_PROTOCOL_GUID).empty());
}

TEST_F(PciBusTest, RemainingPathCreatesOnlyTheFunctionsOnIt) {
  auto path = PathBytes(u"Pci(0x1C,0x0)/Pci(0x0,0x0)");
  auto* remaining = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
  // The root bridge acts on the first node alone and creates the port. The second node is meant
  // for the port's own connect, which a call that is not recursive does not make.
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, remaining, false), EFI_SUCCESS);
  EXPECT_EQ(PathsWith(EFI_PCI_IO_PROTOCOL_GUID), std::vector<std::string>{"PciRoot(0x0)/Pci(0x1C,0x0)"});

  EFI_HANDLE port = HandleAt("PciRoot(0x0)/Pci(0x1C,0x0)");
  // The whole path is passed again, so its first node names the port itself and not a function
  // behind it. The call has to succeed all the same; the path relative to the port follows.
  ASSERT_EQ(bs_->ConnectController(port, nullptr, path_bytes::View(path), false), EFI_SUCCESS);
  auto rest = PathBytes(u"Pci(0x0,0x0)");
  ASSERT_EQ(
      bs_->ConnectController(port, nullptr, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(rest.data()), false),
      EFI_SUCCESS);
  EXPECT_NE(HandleAt("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)"), nullptr);

  // A later connect of the root bridge adds what is still missing, once each.
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, false), EFI_SUCCESS);
  // The port and the card exist already. The host bridge, device 0x1D and both functions of 0x1F
  // join them: 2 + 4 = 6.
  EXPECT_EQ(PathsWith(EFI_PCI_IO_PROTOCOL_GUID).size(), 6u);

  // An end node asks for no child at all; a function that is absent is not made up.
  auto end = path_bytes::End();
  auto absent = PathBytes(u"Pci(0x3,0x0)");
  EXPECT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, path_bytes::View(end), false),
            EFI_SUCCESS);
  EXPECT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr,
                                   reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(absent.data()), false),
            EFI_SUCCESS);
  EXPECT_EQ(PathsWith(EFI_PCI_IO_PROTOCOL_GUID).size(), 6u);
}

TEST_F(PciBusTest, PciIoReadsConfigurationSpaceAndKeepsReadOnlyRegisters) {
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, false), EFI_SUCCESS);
  EFI_PCI_IO_PROTOCOL* sata = PciIoAt("PciRoot(0x0)/Pci(0x1F,0x2)");
  ASSERT_NE(sata, nullptr);
  UINT32 ids = 0;
  UINT8 class_code[3] = {};
  ASSERT_EQ(sata->Pci.Read(sata, EfiPciIoWidthUint32, PCI_VENDOR_ID_OFFSET, 1, &ids), EFI_SUCCESS);
  ASSERT_EQ(sata->Pci.Read(sata, EfiPciIoWidthUint8, PCI_CLASSCODE_OFFSET, 3, class_code), EFI_SUCCESS);
  // The vendor ID is the low half of the little-endian dword at offset 0 and the device ID the
  // high half: 0x2922 above 0x8086.
  EXPECT_EQ(ids, 0x29228086u);
  // The class code is stored with the interface byte lowest and the base class highest, so the
  // base class is at index 2.
  EXPECT_EQ(class_code[2], PCI_CLASS_MASS_STORAGE);
  EXPECT_EQ(class_code[1], PCI_CLASS_MASS_STORAGE_SATADPA);
  EXPECT_EQ(class_code[0], PCI_IF_MASS_STORAGE_AHCI);

  UINT16 vendor = 0x1234;
  // The write reports success but must change nothing. The same variable is then read back, so it
  // has to turn from 0x1234 into 0x8086.
  ASSERT_EQ(sata->Pci.Write(sata, EfiPciIoWidthUint16, PCI_VENDOR_ID_OFFSET, 1, &vendor), EFI_SUCCESS);
  ASSERT_EQ(sata->Pci.Read(sata, EfiPciIoWidthUint16, PCI_VENDOR_ID_OFFSET, 1, &vendor), EFI_SUCCESS);
  EXPECT_EQ(vendor, 0x8086);

  UINT32 past_end = 0;
  // 0xFFE is not a multiple of 4. In the next call the start is aligned, but two dwords from 0xFFC
  // end at 0x1004, past the 0x1000 bytes of a PCI Express configuration space.
  EXPECT_EQ(sata->Pci.Read(sata, EfiPciIoWidthUint32, 0xFFE, 1, &past_end), EFI_UNSUPPORTED) << "misaligned";
  EXPECT_EQ(sata->Pci.Read(sata, EfiPciIoWidthUint32, 0xFFC, 2, &past_end), EFI_UNSUPPORTED)
      << "past the space";
  // EfiPciIoWidthMaximum only closes the enumeration and is no width, hence a bad parameter and
  // not an unsupported range.
  EXPECT_EQ(sata->Pci.Read(sata, EfiPciIoWidthMaximum, 0, 1, &past_end), EFI_INVALID_PARAMETER);
}

TEST_F(PciBusTest, AttributesDriveTheCommandRegister) {
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, false), EFI_SUCCESS);
  EFI_PCI_IO_PROTOCOL* sata = PciIoAt("PciRoot(0x0)/Pci(0x1F,0x2)");
  ASSERT_NE(sata, nullptr);
  UINT64 supported = 0;
  ASSERT_EQ(sata->Attributes(sata, EfiPciIoAttributeOperationSupported, 0, &supported), EFI_SUCCESS);
  EXPECT_EQ(supported & EFI_PCI_IO_ATTRIBUTE_VGA_IO, 0u) << "a SATA controller has no VGA decode";
  // Enable refuses an attribute that the Supported query did not list.
  EXPECT_EQ(sata->Attributes(sata, EfiPciIoAttributeOperationEnable, EFI_PCI_IO_ATTRIBUTE_VGA_IO, nullptr),
            EFI_UNSUPPORTED);

  ASSERT_EQ(sata->Attributes(sata, EfiPciIoAttributeOperationEnable,
                             EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER, nullptr),
            EFI_SUCCESS);
  // The comparison is exact, so the refused enable above must not have left a bit behind. Reading
  // through the board shows that the attributes reached the register and are not just remembered
  // by the protocol.
  EXPECT_EQ(board_.FindPciFunction({0, 0x1F, 2})->Config().Read16(PCI_COMMAND_OFFSET),
            EFI_PCI_COMMAND_MEMORY_SPACE | EFI_PCI_COMMAND_BUS_MASTER);
  ASSERT_EQ(
      sata->Attributes(sata, EfiPciIoAttributeOperationDisable, EFI_PCI_IO_ATTRIBUTE_BUS_MASTER, nullptr),
      EFI_SUCCESS);
  UINT64 current = 0;
  // Disable takes away the named bit alone: memory and bus master less bus master leaves memory,
  // in the attributes as well as in the register.
  ASSERT_EQ(sata->Attributes(sata, EfiPciIoAttributeOperationGet, 0, &current), EFI_SUCCESS);
  EXPECT_EQ(current, EFI_PCI_IO_ATTRIBUTE_MEMORY);
  EXPECT_EQ(board_.FindPciFunction({0, 0x1F, 2})->Config().Read16(PCI_COMMAND_OFFSET),
            EFI_PCI_COMMAND_MEMORY_SPACE);
}

TEST_F(PciBusTest, OptionRomIsHandedOutAndSettableOnALiveFunction) {
  // Set before the connect, so the function has its ROM when its handle appears. The LPC function
  // has none and must show size 0 with a null image.
  board_.FindPciFunction({0, 0x1F, 2})->SetOptionRom({0x55, 0xAA, 0x01});
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, false), EFI_SUCCESS);
  EFI_PCI_IO_PROTOCOL* sata = PciIoAt("PciRoot(0x0)/Pci(0x1F,0x2)");
  ASSERT_EQ(sata->RomSize, 3u);
  EXPECT_EQ(static_cast<UINT8*>(sata->RomImage)[1], 0xAA);
  EFI_PCI_IO_PROTOCOL* lpc = PciIoAt("PciRoot(0x0)/Pci(0x1F,0x0)");
  EXPECT_EQ(lpc->RomSize, 0u);
  EXPECT_EQ(lpc->RomImage, nullptr);

  // lpc is not looked up again, so the new ROM has to show in the protocol instance that callers
  // already hold.
  pci_.BusDriver().SetOptionRom({0, 0x1F, 0}, std::vector<UINT8>(512, 0x55));
  EXPECT_EQ(lpc->RomSize, 512u);
}

TEST_F(PciBusTest, RootBridgeAnswersAbsentFunctionsWithAllOnes) {
  // No connect is needed here: the root bridge protocol reads configuration space by address, so
  // even the card on bus 1 answers without a handle of its own.
  auto* root = static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*>(
      platform_.Handles().Interface(pci_.RootBridgeHandle(), EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID));
  UINT32 value = 0;
  ASSERT_EQ(root->Pci.Read(root, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 5, 0, 0), 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0xFFFFFFFFu);
  ASSERT_EQ(root->Pci.Read(root, EfiPciWidthUint32, EFI_PCI_ADDRESS(1, 0, 0, 0), 1, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x10D38086u);
  // Device numbers end at 31, so 32 is a bad address and not an absent function.
  EXPECT_EQ(root->Pci.Read(root, EfiPciWidthUint32, EFI_PCI_ADDRESS(0, 32, 0, 0), 1, &value),
            EFI_INVALID_PARAMETER);
  // Memory: a live allocation is system memory; anything else reads as all ones.
  UINT64* pool = static_cast<UINT64*>(AllocatePool(8));
  *pool = 0x1122334455667788;
  UINT64 read = 0;
  // The pool pointer itself serves as the memory address; there is no translation between the two.
  ASSERT_EQ(root->Mem.Read(root, EfiPciWidthUint64, reinterpret_cast<UINT64>(pool), 1, &read), EFI_SUCCESS);
  EXPECT_EQ(read, 0x1122334455667788u);
  // read still holds the pool value from the call before, so all ones can only come from this
  // read.
  ASSERT_EQ(root->Mem.Read(root, EfiPciWidthUint64, 0xFEE00000, 1, &read), EFI_SUCCESS);
  EXPECT_EQ(read, ~UINT64{0});
  bs_->FreePool(pool);
}

}  // namespace
}  // namespace emulator
