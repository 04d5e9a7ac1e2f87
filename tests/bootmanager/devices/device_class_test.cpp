// Recognising the BootOptionProtocol node, the device class of concrete
// paths, the ATA model text and the legacy BIOS's descriptions.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/boot_descriptions.h"
#include "devices/boot_option_node.h"
#include "devices/device_class.h"
#include "devices/device_connection.h"
#include "devices/device_filters.h"
#include "devices/legacy_device_info.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "uefi/protocols/isa_io.h"
#include "tests/bootmanager/devices/provider_fixture.h"

namespace {

using namespace provider_test;
using boot_test::PathOf;
namespace pb = emulator::path_bytes;

// Checks how device paths are sorted into boot device classes and how a device gets its
// descriptive text. The first tests work on bytes alone: altered node bytes go to the node parser,
// and raw model bytes to the ATA text conversion. The DeviceClasses tests share a tree that their
// fixture builds and connects, in which drives with Block I/O stand beside paths known only
// through legacy BIOS entries. The floppy test builds its own tree and adds ISA I/O after
// connecting, because the handles it needs exist only then. Strings returned by the tested
// functions are compared and then released by the test.
std::string Narrow(const CHAR16* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

TEST(BootOptionNode, OnlyAMessagingVendorNodeOfTheBootOptionGuidIsRecognised) {
  const EFI_GUID otherVendor = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
  struct Case {
    const char* what;
    std::vector<UINT8> node;
    bool recognised;
    UINTN indexCount;
  };
  std::vector<UINT8> topBit = NodeBytes(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {});
  // Sets the bit above the low seven bits of the type, so the messaging type 0x03 reads 0x83. The
  // parser is expected to ignore that bit.
  topBit[0] |= 0x80;
  std::vector<UINT8> otherGuid = NodeBytes(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {});
  // The vendor GUID follows the four header bytes (type, subtype and two length bytes), hence
  // offset 4.
  std::memcpy(otherGuid.data() + 4, &otherVendor, sizeof(otherVendor));
  std::vector<UINT8> media = NodeBytes(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {});
  media[0] = MEDIA_DEVICE_PATH;
  std::vector<UINT8> shortNode = NodeBytes(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {});
  // Byte 2 is the low half of the little-endian length. A node without indexes takes 4 header
  // bytes plus two 16-byte GUIDs, 36 in all, so 35 must be refused even though the buffer still
  // holds every byte.
  shortNode[2] = 35;
  std::vector<UINT8> overrun = NodeBytes(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {});
  overrun[2] = 0xFF;  // runs past the buffer the walk is bounded by
  overrun[3] = 0xFF;
  const Case cases[] = {
      {"36 bytes: all groups", NodeBytes(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {}), true, 0},
      {"with two index bytes", NodeBytes(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, {2, 9}), true, 2},
      {"type with its top bit set", topBit, true, 0},
      {"another vendor GUID", otherGuid, false, 0},
      {"a media vendor node", media, false, 0},
      {"shorter than 36 bytes", shortNode, false, 0},
  };
  for (const Case& c : cases) {
    bootmanager::BootOptionNode node{};
    EXPECT_EQ(bootmanager::ParseBootOptionNode(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(c.node.data()), &node),
              c.recognised)
        << c.what;
    // The count is the length beyond 36 bytes: a node built with {2, 9} is 38 bytes long and has
    // two indexes. It is compared only for recognised nodes.
    if (c.recognised) EXPECT_EQ(node.IndexCount, c.indexCount) << c.what;
  }
}

TEST(AtaModel, CharactersAreTakenFromTheHighByteOfEachWordFirst) {
  test_support::TestPlatform platform;
  struct Case {
    const char* what;
    std::vector<UINT8> model;
    std::string text;
  };
  // Fills all 40 bytes without a zero, so the end of the text has to come from the length limit
  // and not from a terminator. The first pair 'T', 'S' comes out as "ST", followed by 38 spaces.
  std::vector<UINT8> full(40, ' ');
  full[0] = 'T';
  full[1] = 'S';
  const Case cases[] = {
      {"swapped pairs", {'D', 'W', ' ', 'C', 'D', 'W', '0', '1'}, "WDC WD10"},
      {"a zero byte in a pair ends the text before that pair", {'B', 'A', 'D', 0, 'F', 'E'}, "AB"},
      {"40 characters at most, padding kept", full, "ST" + std::string(38, ' ')},
  };
  for (const Case& c : cases) {
    std::vector<UINT8> model = c.model;
    // The conversion is given no length, so shorter models are padded to the full 40 bytes it may
    // read. With 'B', 'A', 'D', 0, 'F', 'E' the first pair gives "AB"; the second pair starts with
    // its high byte, which is 0, so 'D' is dropped and the last pair is not reached.
    model.resize(40, 0);
    CHAR16* text = bootmanager::AtaModelToString(model.data());
    EXPECT_EQ(Narrow(text), c.text) << c.what;
    bootmanager::ReleasePool(text);
  }
}

constexpr char kSata[] = "PciRoot(0x0)/Pci(0x1F,0x2)";
constexpr char kFixed[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)";
constexpr char kDvd[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)";
constexpr char kLegacyDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0x0,0x0)";
constexpr char kLegacyCd[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x3,0x0,0x0)";
constexpr char kUsbCd[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)";
constexpr char kUsbDisk[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";

// Google Test constructs this fixture anew for each test, so a test may change the tree without
// affecting the next one.
class DeviceClasses : public ::testing::Test, public ProviderFixture {
 protected:
  // Devices and BBS entries are set up before ConnectAllHandles, since the tests look up paths in
  // an already connected tree.
  DeviceClasses() {
    tree.Add(kSata);
    devices.AtaDrive(kFixed, "Fixed");
    devices.AtaDrive(kDvd, "DVD", true);
    // Devices that only the legacy BIOS can reach: no Block I/O.
    tree.Add(kLegacyDisk);
    tree.Add(kLegacyCd);
    tree.Add("PciRoot(0x0)/Pci(0x14,0x0)");
    devices.UsbStick(kUsbCd, UsbKind::CdDvd);
    devices.UsbStick(kUsbDisk, UsbKind::HardDisk);
    lan_ = devices.NetworkCard("PciRoot(0x0)/Pci(0x19,0x0)", "001122AABBCC", true);
    devices.BbsEntry(kLegacyDisk, 1, 2, "  Legacy Disk  ");
    // The null description is deliberate: the tests below expect "Unknown Device" for this path,
    // while type 3 still makes it a CD drive.
    devices.BbsEntry(kLegacyCd, 1, 3, nullptr);
    // This entry names the controller itself. It yields a legacy description, cut to 32
    // characters, yet the same path has no device class.
    devices.BbsEntry(kSata, 1, 2, "A description longer than thirty-two characters");
    devices.InstallLegacyBios();
    bootmanager::ConnectAllHandles();
  }
  // Path text of the network card as NetworkCard returned it, kept because no constant above
  // spells it out.
  std::string lan_;
};

// The two legacy paths have no Block I/O, so their expected classes follow the BBS device types: 2
// for the hard disk and 3 for the CD drive.
TEST_F(DeviceClasses, ConcretePathsGetTheGuidOfTheirClassTheUsbTestsFirst) {
  struct Case {
    std::string path;
    EFI_STATUS status;
    const EFI_GUID* guid;
  };
  const Case cases[] = {
      {kFixed, EFI_SUCCESS, &ATA_HDD_BOOT_OPTION_PROVIDER_GUID},
      {kDvd, EFI_SUCCESS, &ATAPI_CD_BOOT_OPTION_PROVIDER_GUID},
      {kLegacyDisk, EFI_SUCCESS, &ATA_HDD_BOOT_OPTION_PROVIDER_GUID},
      {kLegacyCd, EFI_SUCCESS, &ATAPI_CD_BOOT_OPTION_PROVIDER_GUID},
      {kUsbCd, EFI_SUCCESS, &USB_CD_BOOT_OPTION_PROVIDER_GUID},
      {kUsbDisk, EFI_SUCCESS, &USB_HDD_BOOT_OPTION_PROVIDER_GUID},
      {lan_, EFI_SUCCESS, &PCI_LAN_BOOT_OPTION_PROVIDER_GUID},
      {kSata, EFI_UNSUPPORTED, &UNKNOWN_DEVICE_CLASS_GUID},
  };
  for (const Case& c : cases) {
    pb::Bytes path = PathOf(c.path);
    EFI_GUID* guid = nullptr;
    EXPECT_EQ(bootmanager::GetDeviceClassGuid(pb::View(path), &guid), c.status) << c.path;
    // A GUID is handed back on failure too: kSata returns EFI_UNSUPPORTED together with the
    // unknown class. The assertion also keeps memcmp from reading through a null pointer.
    ASSERT_NE(guid, nullptr);
    EXPECT_EQ(std::memcmp(guid, c.guid, sizeof(EFI_GUID)), 0) << c.path;
  }
}

TEST_F(DeviceClasses, ANodeGivesTheProviderGuidInsideTheCallersPath) {
  std::vector<UINT8> node = NodeBytes(SD_CARD_BOOT_OPTION_PROVIDER_GUID, {1});
  EFI_GUID* guid = nullptr;
  EXPECT_EQ(bootmanager::GetDeviceClassGuid(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(node.data()), &guid),
            EFI_SUCCESS);
  // Offset 20 is the 4-byte header plus the 16-byte vendor GUID. The addresses are compared, not
  // the contents: the result points into the caller's node, so it is valid only as long as that
  // buffer and is not released.
  EXPECT_EQ(reinterpret_cast<UINT8*>(guid), node.data() + 20);
  EXPECT_EQ(bootmanager::GetDeviceClassGuid(nullptr, &guid), EFI_INVALID_PARAMETER);
  const EFI_GUID* scsi = nullptr;
  EXPECT_EQ(bootmanager::GetDeviceClassProviderGuid(7, &scsi), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(scsi, &PCI_SCSI_DEVICE_CLASS_GUID, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(bootmanager::GetDeviceClassProviderGuid(9, &scsi), EFI_INVALID_PARAMETER);
}

TEST_F(DeviceClasses, LegacyDescriptionsAreCutTrimmedOrUnknown) {
  struct Case {
    std::string path;
    EFI_STATUS status;
    std::string description;
    UINT16 deviceType;
  };
  const Case cases[] = {
      {kLegacyDisk, EFI_SUCCESS, "  Legacy Disk  ", 2},
      {kLegacyCd, EFI_SUCCESS, "Unknown Device", 3},
      {kSata, EFI_SUCCESS, "A description longer than thirty", 2},
      {kFixed, EFI_NOT_FOUND, "", 0},
  };
  for (const Case& c : cases) {
    pb::Bytes path = PathOf(c.path);
    // Starts zeroed for each case, so the EFI_NOT_FOUND case can expect a null description and
    // type 0.
    bootmanager::LEGACY_DEVICE_INFO info{};
    EXPECT_EQ(bootmanager::GetLegacyDeviceInfo(pb::View(path), &info), c.status) << c.path;
    // Constructing std::string from a null pointer is undefined, so a missing description is
    // compared as empty text.
    EXPECT_EQ(std::string(info.Description == nullptr ? "" : info.Description), c.description) << c.path;
    EXPECT_EQ(info.DeviceType, c.deviceType) << c.path;
    bootmanager::ReleasePool(info.Description);
  }
  // Only the ATA builder trims the legacy text.
  pb::Bytes path = PathOf(kLegacyDisk);
  CHAR16* text = bootmanager::DescribeAtaDevice(pb::View(path));
  EXPECT_EQ(Narrow(text), "Legacy Disk");
  bootmanager::ReleasePool(text);
}

TEST_F(DeviceClasses, AnAtapiDeviceKnownOnlyToTheLegacyBiosCountsAsLoaded) {
  pb::Bytes path = PathOf(kLegacyCd);
  // Starts as false, so the true expected below must have been written by the call.
  BOOLEAN present = false;
  EXPECT_TRUE(bootmanager::IsAtapiCd(pb::View(path), &present));
  EXPECT_TRUE(present);
  std::vector<std::string> texts;
  // Indexes 1 and 3 match the first Sata number of kDvd and kLegacyCd. The drive with Block I/O
  // and the legacy-only one are therefore expected in the same list, in index order.
  EXPECT_EQ(ExpandIndexes(ATAPI_CD_BOOT_OPTION_PROVIDER_GUID, {1, 3}, &texts), EFI_SUCCESS);
  EXPECT_EQ(texts, (std::vector<std::string>{kDvd, kLegacyCd}));
  std::vector<Entry> entries;
  ASSERT_EQ(List(ATAPI_CD_BOOT_OPTION_PROVIDER_GUID, {3}, &entries), EFI_SUCCESS);
  EXPECT_EQ(entries, (std::vector<Entry>{{"Unknown Device", kLegacyCd, 3}}));
}

class IsaFloppy : public ::testing::Test, public ProviderFixture {};

// Both negative cases keep Block I/O and take away one other requirement: the second has fixed
// media, the third lacks ISA I/O.
TEST_F(IsaFloppy, AFloppyDriveNeedsIsaIoBlockIoAndRemovableMedia) {
  struct Case {
    const char* what;
    std::string path;
    bool isaIo;
    bool removable;
    bool floppy;
  };
  const Case cases[] = {
      {"an ISA floppy drive", "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x0)", true, true, true},
      {"fixed media is no floppy", "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x1)", true, false, false},
      {"without ISA I/O", "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x2)", false, true, false},
  };
  tree.Add("PciRoot(0x0)/Pci(0x1F,0x0)");
  UINT8 isaIo[8] = {};  // located, never called
  // The devices are added in a loop of their own because their handles can be looked up only after
  // ConnectAllHandles has run.
  for (const Case& c : cases) {
    tree.AddBlockDevice(c.path, c.removable);
  }
  // The ISA I/O protocol sits on the drive's own handle for the cases that have it.
  bootmanager::ConnectAllHandles();
  for (const Case& c : cases) {
    EFI_HANDLE handle = tree.HandleAt(c.path);
    // InstallProtocolInterface creates a new handle when it is given a null one. Stopping here
    // ensures that the protocol lands on the drive's own handle.
    ASSERT_NE(handle, nullptr) << c.what;
    if (c.isaIo)
      ASSERT_EQ(bootmanager::gBS->InstallProtocolInterface(&handle, &EFI_ISA_IO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, isaIo),
                EFI_SUCCESS);
    pb::Bytes path = PathOf(c.path);
    EXPECT_EQ(bootmanager::IsIsaFloppy(pb::View(path)), c.floppy) << c.what;
  }
}

}  // namespace
