// Finding devices below a controller, the short forms of firmware-volume
// files, boot device types and removable media, on a tree of emulated devices.
#include "devices/device_matching.h"

#include <gtest/gtest.h>

#include "core/bds_entry.h"
#include "devices/boot_device_type.h"
#include "devices/device_connection.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "tests/bootmanager/boot/boot_fixture.h"
#include "uefi/protocols/disk_info.h"

namespace {

using boot_test::PathOf;
using namespace bootmanager;
namespace pb = emulator::path_bytes;

// Checks how devices are looked up by path and how their kind is determined. The fixture builds a
// SATA controller with two fixed disks, one removable drive and one partition, and connects
// everything at once, so the tests start with all handles present. Search results come back as
// several paths packed into one allocation, which a helper turns into texts and releases. The
// remaining tests read the type from the nodes of a path, probe a removable drive by reading from
// it, and sort USB storage by inquiry data, interface and boot sector.
constexpr char kSata[] = "PciRoot(0x0)/Pci(0x1F,0x2)";
constexpr char kDisk0[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
constexpr char kDisk1[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)";
constexpr char kDrive[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0xFFFF,0x0)";
constexpr char kPartition[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x12345678,0x800,0x1000)";

class DeviceMatching : public ::testing::Test, public boot_test::BootFixture {
 protected:
  DeviceMatching() {
    tree.Add(kSata);
    tree.AddBlockDevice(kDisk0);
    tree.AddBlockDevice(kDisk1);
    drive_ = &tree.AddBlockDevice(kDrive, true);
    tree.AddFileSystem(kPartition, {});
    ConnectAllHandles();
  }
  // Points to the removable drive inside the tree, which owns it, so a test can change its media
  // state.
  boot_test::BlockDevice* drive_ = nullptr;
  // The texts of a packed list, freed.
  static std::vector<std::string> Texts(EFI_DEVICE_PATH_PROTOCOL* paths, UINTN count) {
    std::vector<std::string> texts;
    const EFI_DEVICE_PATH_PROTOCOL* path = paths;
    // The paths lie one behind the other in a single block, so the next one is found by stepping
    // over the current one and only the start is released. With a count of 0 nothing is read.
    for (UINTN i = 0; i < count; ++i, path = NextPackedDevicePath(path)) {
      auto text = emulator::DevicePathToText(pb::Copy(path), false, true);
      // Narrows each UTF-16 unit to a char, which is enough because the paths in these tests are
      // plain ASCII.
      texts.emplace_back(text->begin(), text->end());
    }
    ReleasePool(paths);
    return texts;
  }
};

TEST_F(DeviceMatching, EntriesFindDevicesStrictlyBelowThePrefixWhoseLastNodeMatches) {
  struct Case {
    const char* what;
    MATCH_LIST_ENTRY entry;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"no node: every device below, the controller excluded", {u"PciRoot(0x0)/Pci(0x1F,0x2)", nullptr},
       {kDisk0, kDisk1, kDrive, kPartition}},
      {"the whole disk on port 1, not its partitions", {u"PciRoot(0x0)/Pci(0x1F,0x2)", u"Sata(0x1,0xFFFF,0x0)"},
       {kDisk1}},
      {"a node text that does not convert matches nothing", {u"PciRoot(0x0)/Pci(0x1F,0x2)", u"Sata(bogus"}, {}},
      {"a prefix nothing lies below", {u"PciRoot(0x0)/Pci(0x14,0x0)", nullptr}, {}},
  };
  for (const Case& c : cases) {
    // Null and 0 are valid input for Texts, so a case that finds nothing is compared with its
    // empty list in the same way as the others.
    EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
    UINTN count = 0;
    EFI_STATUS status = FindDevicesUnderPrefix(&c.entry, &paths, &count);
    // The status is derived from the expected list: finding no device is reported as
    // EFI_NOT_FOUND, not as success with a count of 0.
    EXPECT_EQ(status, c.found.empty() ? EFI_NOT_FOUND : EFI_SUCCESS) << c.what;
    EXPECT_EQ(Texts(paths, count), c.found) << c.what;
  }
}

TEST_F(DeviceMatching, AMatchListKeepsTheListOrderAndEndsAtTheEmptyEntry) {
  // The second entry matches nothing and is passed over. The third yields kDisk0 but not
  // kPartition, which runs through the same Sata node but ends in an HD node. The entry after the
  // terminator would match every device below the root bridge, so a search that ran on would
  // return more paths.
  const MATCH_LIST_ENTRY list[] = {
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", u"Sata(0x1,0xFFFF,0x0)"},
      {u"PciRoot(0x0)/Pci(0x14,0x0)", nullptr},
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", u"Sata(0x0,0xFFFF,0x0)"},
      {nullptr, nullptr},
      {u"PciRoot(0x0)", nullptr},
  };
  EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
  UINTN count = 0;
  ASSERT_EQ(FindDevicesByMatchList(list, &paths, &count), EFI_SUCCESS);
  // Port 1 comes before port 0, the reverse of the order in which the disks were added, so the
  // order comes from the list.
  EXPECT_EQ(Texts(paths, count), (std::vector<std::string>{kDisk1, kDisk0}));
  EXPECT_EQ(FindDevicesByMatchList(nullptr, &paths, &count), EFI_INVALID_PARAMETER);
}

TEST_F(DeviceMatching, AFirmwareFileShortFormIsPlacedInThisDriversVolume) {
  mFvDeviceHandle = tree.HandleAt(kSata);  // stands for the volume this image came from
  auto path = PathOf("FvFile(8F2AC1B6-4D1E-4A57-9C3E-217D605BA411)");
  EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
  UINTN count = 0;
  // The file node alone does not say which volume it is in. The path of mFvDeviceHandle is put in
  // front of it, so the single result starts with kSata.
  ASSERT_EQ(ExpandShortFormDevicePath(pb::View(path), &paths, &count), EFI_SUCCESS);
  EXPECT_EQ(Texts(paths, count),
            std::vector<std::string>{std::string(kSata) + "/FvFile(8F2AC1B6-4D1E-4A57-9C3E-217D605BA411)"});
  // A full path is no short form: it is only duplicated.
  auto full = PathOf(kDisk0);
  EXPECT_EQ(ExpandShortFormDevicePath(pb::View(full), &paths, &count), EFI_NOT_FOUND);
  EFI_DEVICE_PATH_PROTOCOL* copy = ExpandOrDuplicateDevicePath(pb::View(full));
  // The copy has the same bytes but is an allocation of its own, which the test releases.
  EXPECT_EQ(pb::Copy(copy), full);
  ReleasePool(copy);
}

// Each length agrees with the bytes present and an end node follows, so both paths can be walked.
// Only the node type shows that fields are missing: the 16-byte hard-drive node stops before its
// signature at offset 24, and the 8-byte USB class node stops just where its class field would
// begin.
TEST_F(DeviceMatching, ShortNodesTooShortForTheirFieldsExpandToNothing) {
  // A hard-drive node and a USB class node cut before their signature and class fields.
  for (const pb::Bytes& path : {pb::Bytes{0x04, 0x01, 0x10, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 4, 0},
                                pb::Bytes{0x03, 0x0F, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 4, 0}}) {
    EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
    UINTN count = 0;
    EXPECT_EQ(ExpandShortFormDevicePath(pb::View(path), &paths, &count), EFI_NOT_FOUND);
    EXPECT_EQ(paths, nullptr);
  }
}

TEST(BootDeviceType, IsTakenFromTheNodesOfThePath) {
  struct Case {
    const char* text;
    UINT16 type;
  };
  // The high byte equals the type of the deciding node: 2 for ACPI, 3 for messaging, 4 for media
  // and 5 for BBS. The HD node outweighs the Sata node before it, which gives 0x0401 and not
  // 0x0301. A trailing Unit node leaves a USB path at 0x0305 but turns a SCSI path into 0x03FF. A
  // path that ends at a PCI node gives 0xFFFF, as a null path does.
  const Case cases[] = {
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)", 0x0301},
      {"PciRoot(0x0)/Pci(0x1F,0x1)/Ata(Primary,Master,0x0)", 0x0301},
      {"PciRoot(0x0)/Pci(0x3,0x0)/Scsi(0x0,0x0)", 0x0302},
      {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)", 0x0305},
      {"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/Unit(0x0)", 0x0305},
      {"PciRoot(0x0)/Pci(0x3,0x0)/Scsi(0x0,0x0)/Unit(0x0)", 0x03FF},
      {"PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x0)", 0x03FF},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x12345678,0x800,0x1000)", 0x0401},
      {"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0604,0x0)", 0x0201},
      {"BBS(HD,Disk,0x0)", 0x0501},
      {"PciRoot(0x0)/Pci(0x2,0x0)", 0xFFFF},
  };
  test_support::TestPlatform platform;
  for (const Case& c : cases) {
    auto path = PathOf(c.text);
    EXPECT_EQ(GetBootDeviceType(pb::View(path)), c.type) << c.text;
  }
  EXPECT_EQ(GetBootDeviceType(nullptr), 0xFFFF);
}

TEST_F(DeviceMatching, RemovableMediaIsProbedWithAReadThatLetsTheDriveSeeAChangedMedium) {
  boot_test::BlockDevice& drive = *drive_;
  // The drive starts without a medium, so the answer that one is present can come only from the
  // reads that follow.
  drive.media.MediaPresent = false;
  drive.media_changed_reads = 2;
  auto path = PathOf(kDrive);
  BOOLEAN present = false;
  EXPECT_TRUE(ProbeRemovableMedia(pb::View(path), &present));
  EXPECT_TRUE(present);
  // Two reads report a changed medium and the third goes through, 2 + 1 = 3, so the probe has to
  // retry after a change.
  EXPECT_EQ(drive.reads, 3);
  auto fixed = PathOf(kDisk0);
  EXPECT_FALSE(ProbeRemovableMedia(pb::View(fixed), &present));
  // Names a partition that is not in the tree, and asks without a place to store whether a medium
  // is present.
  auto partial = PathOf(std::string(kDisk0) + "/HD(9,MBR,0x1,0x1,0x1)");
  EXPECT_FALSE(ProbeRemovableMedia(pb::View(partial), nullptr));
}

// The disk information a USB mass-storage driver publishes: the SCSI
// inquiry data, whose first byte holds the peripheral device type.
UINT8 gPeripheralType = 0;
// A protocol member is a plain function pointer and cannot capture a test case, so the device type
// reaches it through the global.
EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL*, VOID* data, UINT32* size) {
  if (*size < 1) return EFI_BUFFER_TOO_SMALL;
  static_cast<UINT8*>(data)[0] = gPeripheralType;
  *size = 1;
  return EFI_SUCCESS;
}

TEST(UsbBlockDeviceKind, IsTakenFromThePeripheralTypeTheInterfaceAndTheBootSector) {
  struct Case {
    const char* what;
    UINT8 peripheral;
    UINT8 subClass;
    std::vector<std::pair<size_t, UINT8>> sector;  // bytes of block 0
    UINT8 kind;
  };
  // Byte 38 holds the extended boot signature 0x29 of FAT12 and FAT16, byte 66 that of FAT32, and
  // 0x55, 0xAA at 510 closes the sector. The two FAT32 sectors differ only in the media byte at
  // 21: 0xF8 stands for a fixed disk, 0xF0 for removable media.
  const std::vector<std::pair<size_t, UINT8>> fat16 = {{38, 0x29}, {510, 0x55}, {511, 0xAA}};
  const std::vector<std::pair<size_t, UINT8>> fat32Fixed = {{66, 0x29}, {21, 0xF8}, {510, 0x55}, {511, 0xAA}};
  const std::vector<std::pair<size_t, UINT8>> fat32 = {{66, 0x29}, {21, 0xF0}, {510, 0x55}, {511, 0xAA}};
  // The first two cases leave the sector empty, so the interface subclass 0x04 or the peripheral
  // type 0x05 has to decide. The others share 0x00 and 0x06, which leaves the decision to the boot
  // sector.
  const Case cases[] = {
      {"a UFI floppy drive", 0x00, 0x04, {}, USB_BLOCK_DEVICE_FLOPPY},
      {"a CD/DVD drive", 0x05, 0x06, {}, USB_BLOCK_DEVICE_CD_DVD},
      {"a stick with a partitionless FAT16 volume", 0x00, 0x06, fat16, USB_BLOCK_DEVICE_FLOPPY},
      {"a partitionless FAT32 volume of removable media", 0x00, 0x06, fat32, USB_BLOCK_DEVICE_FLOPPY},
      {"FAT32 that calls itself a fixed disk", 0x00, 0x06, fat32Fixed, USB_BLOCK_DEVICE_HARD_DISK},
      {"a stick with a partition table", 0x00, 0x06, {{510, 0x55}, {511, 0xAA}}, USB_BLOCK_DEVICE_HARD_DISK},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so the stick can be added under the same path every time.
    boot_test::BootFixture fixture;
    EFI_DISK_INFO_PROTOCOL diskInfo = {};
    // The only member that is filled in; the others stay null, so the code under test may call
    // nothing but Inquiry on this protocol.
    diskInfo.Inquiry = Inquiry;
    gPeripheralType = c.peripheral;
    const std::string stick = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
    fixture.tree.Add("PciRoot(0x0)/Pci(0x14,0x0)");
    boot_test::UsbDevice& usb =
        fixture.tree.AddUsbStick(stick, 0x0781, 0x5567, u"S", {{EFI_DISK_INFO_PROTOCOL_GUID, &diskInfo}});
    usb.interface.InterfaceSubClass = c.subClass;
    // Writes only the listed bytes of block 0, before the devices are connected and the kind is
    // asked for.
    for (auto [at, value] : c.sector) fixture.tree.LastUsbBlockDevice().block0[at] = value;
    ConnectAllHandles();
    auto path = PathOf(stick);
    UINT8 kind = 0;
    ASSERT_EQ(GetUsbBlockDeviceKind(pb::View(path), &kind), EFI_SUCCESS) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    // The USB controller above the stick is a valid path but no USB block device, so it is
    // reported as not found.
    auto notUsb = PathOf("PciRoot(0x0)/Pci(0x14,0x0)");
    EXPECT_EQ(GetUsbBlockDeviceKind(pb::View(notUsb), &kind), EFI_NOT_FOUND);
  }
}

}  // namespace
