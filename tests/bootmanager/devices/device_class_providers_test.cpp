// The device-class providers on emulated devices of every class: which
// devices each group finds, what GetBootOptions lists and how it describes
// them, and the USB settle wait of the expansion.
#include <gtest/gtest.h>

#include <map>

#include "devices/boot_option_providers.h"
#include "devices/device_connection.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "tables/table_device_path.h"
#include "tests/bootmanager/devices/provider_fixture.h"

namespace {

using namespace provider_test;

// Each path below stands for a case that the group searches have to tell apart: fixed disks on two
// SATA ports, a removable drive, a partition, an IDE position and a disk behind a bridge.
constexpr char kSata[] = "PciRoot(0x0)/Pci(0x1F,0x2)";
constexpr char kPort0[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)";
constexpr char kPort2[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0x0,0x0)";
constexpr char kPort3Removable[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x3,0x0,0x0)";
constexpr char kPort2Partition[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0x0,0x0)/HD(1,MBR,0x12345678,0x800,0x1000)";
constexpr char kIdeSecondaryMaster[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Ata(Secondary,Master,0x0)";
// The disk behind this port lies below two further nodes, the bridge and its own SCSI node, so it
// is found by searching below the port and not by a port number.
constexpr char kRootPort[] = "PciRoot(0x0)/Pci(0x1C,0x0)";
constexpr char kBridge[] = "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)";
constexpr char kScsiDisk[] = "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/Scsi(0x0,0x0)";

// Builds one device tree that all ATA tests share, with fixed disks, a removable drive and a
// partition that must not be taken for a disk.
class AtaProviders : public ::testing::Test, public ProviderFixture {
 protected:
  AtaProviders() {
    tree.Add(kSata);
    devices.AtaDrive(kPort0, "WDC WD10EZEX");
    devices.AtaDrive(kPort2, "ST1000DM003");
    // The last argument makes the drive removable, which moves it from the hard disk class to the
    // ATAPI class.
    devices.AtaDrive(kPort3Removable, "HL-DT-ST DVDRAM", true);
    tree.AddFileSystem(kPort2Partition, {});
    // Without identify data there is no model name, so the listing has to fall back to a fixed
    // text.
    devices.AtaDrive(kIdeSecondaryMaster, "IDE DISK").identify_fails = true;
    tree.Add(kRootPort);
    tree.Add(kBridge);
    devices.AtaDrive(kScsiDisk, "SCSI").identify_fails = true;
    // Comes last, so that every device added above is present when the handles are connected.
    bootmanager::ConnectAllHandles();
  }
};

// Looks at the raw device search: which paths come back for a list of group indexes, and in what
// order.
TEST_F(AtaProviders, GroupsOfTheAtaHardDiskNodeFindTheFixedDisksOfTheirPorts) {
  struct Case {
    const char* what;
    std::vector<UINT8> indexes;
    std::vector<std::string> found;
  };
  // An empty index list selects every group. The SCSI disk then appears twice, because groups 6
  // and 9 both reach it and the results are not merged.
  const Case cases[] = {
      {"all ten groups, group 0 first; no removable drive, no partition",
       {},
       {kPort0, kIdeSecondaryMaster, kPort2, kScsiDisk, kScsiDisk}},
      {"SATA port 2 only", {2}, {kPort2}},
      {"port 1 in IDE mode is the secondary master", {1}, {kIdeSecondaryMaster}},
      {"the removable drive on port 3 is no hard disk", {3}, {}},
      {"Other HDD: the disk behind a listed PCIe root port", {9}, {kScsiDisk}},
      {"a group given twice is searched twice, in the given order", {2, 0, 2}, {kPort2, kPort0, kPort2}},
      {"index bytes of 10 or more are skipped", {10, 0xFF}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    EFI_STATUS status = ExpandIndexes(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, c.indexes, &texts);
    // A search without a result reports EFI_NOT_FOUND, not success with a count of zero.
    EXPECT_EQ(status, c.found.empty() ? EFI_NOT_FOUND : EFI_SUCCESS) << c.what;
    EXPECT_EQ(texts, c.found) << c.what;
  }
}

// In a board text the index byte follows the GUID, so 02 selects the hard disk on port 2 and 03
// the removable drive on port 3.
TEST_F(AtaProviders, TheBoardTextsOfTheAtaOptionsExpand) {
  std::vector<std::string> texts;
  EXPECT_EQ(Expand(u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 02)", &texts), EFI_SUCCESS);
  EXPECT_EQ(texts, std::vector<std::string>{kPort2});
  EXPECT_EQ(Expand(u"BootOptionProtocol(0a09a2ae-dedf-4e21-8b3a-5e471856a354, 03)", &texts), EFI_SUCCESS);
  EXPECT_EQ(texts, std::vector<std::string>{kPort3Removable});
}

TEST_F(AtaProviders, IndexListsLongerThan255BytesAreCutAt255) {
  std::vector<std::string> texts;
  // Each index 2 finds the single disk on port 2, so the number of results equals the number of
  // indexes that were used: 255 of the 300.
  EXPECT_EQ(ExpandIndexes(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, std::vector<UINT8>(300, 2), &texts), EFI_SUCCESS);
  EXPECT_EQ(texts.size(), 255u);
}

// Listing and search have to agree on which indexes they take, or a menu would show other devices
// than a boot tries.
TEST_F(AtaProviders, GetBootOptionsVisitsTheSelectedGroupsLikeGetDevicePaths) {
  struct Case {
    const char* what;
    std::vector<UINT8> indexes;
    std::vector<UINT8> groups;
  };
  // In the second row a valid index follows the two bad ones, which shows that a bad byte is
  // passed over and does not end the list.
  const Case cases[] = {
      {"a group given twice is listed twice, in the given order", {2, 0, 2}, {2, 0, 2}},
      {"index bytes of 10 or more are skipped", {10, 0xFF, 1}, {1}},
      {"a group without devices lists nothing", {3}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    EXPECT_EQ(List(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, c.indexes, &entries),
              c.groups.empty() ? EFI_NOT_FOUND : EFI_SUCCESS)
        << c.what;
    std::vector<UINT8> groups;
    for (const Entry& entry : entries) groups.push_back(entry.group);
    EXPECT_EQ(groups, c.groups) << c.what;
  }
  std::vector<Entry> entries;
  // The limit of 255 indexes applies to the listing as well.
  EXPECT_EQ(List(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, std::vector<UINT8>(300, 2), &entries), EFI_SUCCESS);
  EXPECT_EQ(entries.size(), 255u);
}

TEST_F(AtaProviders, MembersRefuseMissingOutputsAndIndexBytes) {
  BOOT_OPTION_PROVIDER_PROTOCOL* provider = nullptr;
  ASSERT_EQ(bootmanager::gBS->LocateProtocol(&ATA_HDD_BOOT_OPTION_PROVIDER_GUID, nullptr,
                                             reinterpret_cast<VOID**>(&provider)),
            EFI_SUCCESS);
  // Values that no valid result would leave behind, so that the checks below can see the outputs
  // being cleared.
  VOID* paths = reinterpret_cast<VOID*>(1);
  UINTN count = 7;
  EXPECT_EQ(provider->GetDevicePaths(provider, nullptr, 0, nullptr, &count), EFI_INVALID_PARAMETER);
  EXPECT_EQ(provider->GetDevicePaths(provider, nullptr, 0, &paths, nullptr), EFI_INVALID_PARAMETER);
  // Null index bytes are refused only with a count above zero. With a count of 0 they mean all
  // groups, as the listings in the other tests use them.
  EXPECT_EQ(provider->GetDevicePaths(provider, nullptr, 2, &paths, &count), EFI_INVALID_PARAMETER);
  // The refused call still resets its outputs, so a caller that ignores the status finds no stale
  // pointer or count.
  EXPECT_EQ(paths, nullptr);
  EXPECT_EQ(count, 0u);
  BOOT_OPTION_PROVIDER_ENTRY* list = nullptr;
  EXPECT_EQ(provider->GetBootOptions(provider, nullptr, 0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(provider->GetBootOptions(provider, nullptr, 2, &list), EFI_INVALID_PARAMETER);
  // The same holds for the listing: a refusal leaves no entries to free.
  EXPECT_EQ(list, nullptr);
}

TEST_F(AtaProviders, EntriesAreDescribedByTheirAtaModelOrTheFallbackTexts) {
  std::vector<Entry> entries;
  ASSERT_EQ(List(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  // The ATA model field is 40 characters wide, so "WDC WD10EZEX" is followed by 28 spaces. The two
  // drives that fail to identify get a text by the type of their last node, and the SCSI disk is
  // listed once for each group that reaches it.
  const std::vector<Entry> expected = {
      // The model keeps its trailing spaces.
      {"WDC WD10EZEX                            ", kPort0, 0},
      {"DISK", kIdeSecondaryMaster, 1},
      {"ST1000DM003                             ", kPort2, 2},
      {"SCSI DISK", kScsiDisk, 6},
      {"SCSI DISK", kScsiDisk, 9},
  };
  EXPECT_EQ(entries, expected);
  // The removable drive that the hard disk class left out appears here.
  ASSERT_EQ(List(ATAPI_CD_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  EXPECT_EQ(entries, (std::vector<Entry>{{"HL-DT-ST DVDRAM                         ", kPort3Removable, 3}}));
}

// The SCSI fallback texts are for SCSI nodes only: a BBS node of the same
// subtype number is no SCSI device.
class AtaFallbackTexts : public ::testing::Test, public ProviderFixture {};

TEST_F(AtaFallbackTexts, OnlyAScsiLastNodeGetsTheScsiText) {
  // Type 5 with subtype 2 is a BBS node, while SCSI is type 3 with subtype 2. A check of the
  // subtype alone would take this disk for a SCSI device.
  const std::string bbsDisk = std::string(kRootPort) + "/Path(0x5,0x2,0200000000)";
  tree.Add(kRootPort);
  tree.Add(kBridge);
  devices.AtaDrive(kScsiDisk, "SCSI").identify_fails = true;
  tree.AddBlockDevice(bbsDisk);
  bootmanager::ConnectAllHandles();
  std::vector<Entry> entries;
  ASSERT_EQ(List(ATA_HDD_BOOT_OPTION_PROVIDER_GUID, {9}, &entries), EFI_SUCCESS);
  // Keyed by path, so the test does not depend on the order of the two disks. A disk that was not
  // listed reads as an empty text and fails the check.
  std::map<std::string, std::string> descriptions;
  for (const Entry& entry : entries) descriptions[entry.path] = entry.description;
  EXPECT_EQ(descriptions[kScsiDisk], "SCSI DISK");
  EXPECT_EQ(descriptions[bbsDisk], "DISK");
}

// The USB 3 controller at 0x14 is reported as group 3 and the USB 2 controller at 0x1D as group 0.
// The expected orders below follow from that.
constexpr char kXhci[] = "PciRoot(0x0)/Pci(0x14,0x0)";
constexpr char kEhci[] = "PciRoot(0x0)/Pci(0x1D,0x0)";
constexpr char kStick[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr char kCdDrive[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)";
constexpr char kEmptyCdDrive[] = "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x3,0x0)";
constexpr char kFloppy[] = "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x4,0x0)";

// The ATAPI drive is there for the class that joins USB and ATAPI drives. Host controllers are not
// added here, because the settle test needs to choose its own.
class UsbProviders : public ::testing::Test, public ProviderFixture {
 protected:
  UsbProviders() {
    tree.Add("PciRoot(0x0)/Pci(0x1F,0x2)");
    devices.AtaDrive("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)", "ATAPI DVD", true);
  }
  void Hosts() {
    devices.UsbHostController(kXhci, 3);
    devices.UsbHostController(kEhci, 2);
  }
  // Measures on the emulated clock, so the result does not depend on the speed of the machine. The
  // division drops a started millisecond: 1999 microseconds count as 1.
  UINT64 MillisecondsOf(const std::function<void()>& action) {
    const UINT64 start = platform.Emulator().Clock().NowMicroseconds();
    action();
    return (platform.Emulator().Clock().NowMicroseconds() - start) / 1000;
  }
};

// One device of each kind is plugged in, so each class has to pick its own and pass over the
// others.
TEST_F(UsbProviders, EachUsbClassFindsItsKindBelowItsHostGroups) {
  Hosts();
  devices.UsbStick(kStick, UsbKind::HardDisk, u"Cruzer");
  devices.UsbStick(kCdDrive, UsbKind::CdDvd, u"DVD");
  devices.UsbStick(kEmptyCdDrive, UsbKind::CdDvdEmpty, u"Empty DVD");
  devices.UsbStick(kFloppy, UsbKind::UfiFloppy, u"Floppy");
  std::vector<std::string> texts;
  EXPECT_EQ(Expand(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", &texts), EFI_SUCCESS);
  EXPECT_EQ(texts, std::vector<std::string>{kStick});
  EXPECT_EQ(Expand(u"BootOptionProtocol(a215f06f-3088-43b5-a8b8-641009461e49)", &texts), EFI_SUCCESS);
  EXPECT_EQ(texts, std::vector<std::string>{kFloppy});
  // A CD drive without a disc is offered in menus but not booted.
  EXPECT_EQ(Expand(u"BootOptionProtocol(96127086-5aaa-4878-b66c-d49dd3ba6a55)", &texts), EFI_SUCCESS);
  // Only the drive with a disc is found by the search, while the listing below holds both drives.
  EXPECT_EQ(texts, std::vector<std::string>{kCdDrive});
  std::vector<Entry> entries;
  ASSERT_EQ(List(USB_CD_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  // The empty drive comes first because its controller is in group 0, although it was plugged in
  // second.
  EXPECT_EQ(entries, (std::vector<Entry>{{"Vyl Empty DVD", kEmptyCdDrive, 0}, {"Vyl DVD", kCdDrive, 3}}));
  ASSERT_EQ(List(USB_HDD_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  EXPECT_EQ(entries, (std::vector<Entry>{{"Vyl Cruzer", kStick, 3}}));
}

// Only a boot's device search looks for a disc: listing an empty drive
// reads nothing from it (an empty optical drive can take long to answer).
TEST_F(UsbProviders, AnEmptyUsbCdDriveIsListedWithoutAReadAndSearchedWithOne) {
  Hosts();
  // The reference stays in use after the setup, because the device counts the reads made on it.
  boot_test::BlockDevice& drive = devices.UsbStick(kEmptyCdDrive, UsbKind::CdDvdEmpty, u"Empty DVD");
  std::vector<Entry> entries;
  ASSERT_EQ(List(USB_CD_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  EXPECT_EQ(entries, (std::vector<Entry>{{"Vyl Empty DVD", kEmptyCdDrive, 0}}));
  EXPECT_EQ(drive.reads, 0);
  std::vector<std::string> texts;
  EXPECT_EQ(Expand(u"BootOptionProtocol(96127086-5aaa-4878-b66c-d49dd3ba6a55)", &texts), EFI_NOT_FOUND);
  EXPECT_GT(drive.reads, 0);
}

// This class gives no devices itself. It expands to nodes of other classes, which then have to be
// expanded in turn.
TEST_F(UsbProviders, CdRomTriesUsbCdsBeforeAtapiCds) {
  Hosts();
  devices.UsbStick(kCdDrive, UsbKind::CdDvd, u"DVD");
  std::vector<std::string> members;
  ASSERT_EQ(Expand(u"BootOptionProtocol(02019dbe-11e2-48f3-9efa-0b983c96839b, 00)", &members), EFI_SUCCESS);
  // Index 00 selects one group, which holds two member nodes.
  ASSERT_EQ(members.size(), 2u);
  // Each member node expands again through its own class.
  EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
  // Without an index both groups are visited, and since each gives both members the count doubles
  // to 4.
  ASSERT_EQ(bootmanager::TableTextToDevicePath(u"BootOptionProtocol(02019dbe-11e2-48f3-9efa-0b983c96839b)", &node),
            EFI_SUCCESS);
  EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bootmanager::ExpandBootOptionProtocolNode(node, &paths, &count), EFI_SUCCESS);
  bootmanager::ReleasePool(node);
  EXPECT_EQ(count, 4u) << "both groups give both member nodes";
  std::vector<std::string> order;
  const EFI_DEVICE_PATH_PROTOCOL* member = paths;
  // The paths lie one behind the other in a single buffer, so the next one starts where the last
  // ends. Two steps cover the first group, whose members already show the order.
  for (UINTN i = 0; i < 2; ++i, member = bootmanager::NextPackedDevicePath(member)) {
    EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
    UINTN foundCount = 0;
    ASSERT_EQ(bootmanager::ExpandBootOptionProtocolNode(member, &found, &foundCount), EFI_SUCCESS);
    for (const std::string& text : Texts(found, foundCount)) order.push_back(text);
  }
  bootmanager::ReleasePool(paths);
  EXPECT_EQ(order, (std::vector<std::string>{kCdDrive, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)"}));
  std::vector<Entry> entries;
  // The joined class lists nothing of its own. Its drives are listed by the USB and ATAPI classes.
  EXPECT_EQ(List(CDROM_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_NOT_FOUND);
}

// The revisions of the host controllers to add and the wait in milliseconds they should cause.
struct SettleCase {
  const char* what;
  std::vector<UINT16> revisions;
  UINT64 wait;
};
void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.what; }

// Takes the USB fixture without calling Hosts, so the controllers of the case are the only ones
// present.
class UsbSettleDelay : public UsbProviders, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(UsbSettleDelay, AnEmptyUsbClassWaitsOnceForTheNewHostControllers) {
  const SettleCase& c = GetParam();
  // The decimal digits are placed behind 0x, so the controllers sit at devices 0x20 and 0x21.
  for (size_t i = 0; i < c.revisions.size(); ++i)
    devices.UsbHostController("PciRoot(0x0)/Pci(0x" + std::to_string(20 + i) + ",0x0)", c.revisions[i]);
  std::vector<std::string> texts;
  const UINT64 first = MillisecondsOf([&] {
    EXPECT_EQ(Expand(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", &texts), EFI_NOT_FOUND);
  });
  EXPECT_GE(first, c.wait);
  // The slack is 20 ms. In the case with both controllers the range of 500 to 519 ms rules out a
  // sum of the waits, which would be 700.
  EXPECT_LT(first, c.wait + 20);
  // The same controllers again: nothing new to wait for.
  const UINT64 second = MillisecondsOf([&] {
    // Another USB class is searched this time, so the wait is remembered for the controllers and
    // not for the class that caused it.
    EXPECT_EQ(Expand(u"BootOptionProtocol(a215f06f-3088-43b5-a8b8-641009461e49)", &texts), EFI_NOT_FOUND);
  });
  EXPECT_LT(second, 20u);
  // An ATA class never waits.
  EXPECT_LT(MillisecondsOf([&] { Expand(u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 05)", &texts); }),
            20u);
}

INSTANTIATE_TEST_SUITE_P(Hosts, UsbSettleDelay,
                         ::testing::Values(SettleCase{"USB 3 and USB 2: the longer wait", {2, 3}, 500},
                                           SettleCase{"USB 2 only", {2}, 200}, SettleCase{"USB 1 only", {1}, 20}));

// Which calls connect a provider's controllers: a listing connects each group
// once per boot (the network class on every call), while a boot's device
// search connects again every time, except for the USB hard disk, whose
// search shares the listing's connected-once flags.
TEST_F(UsbProviders, ListingsConnectOnceAndDeviceSearchesReconnectExceptForUsbHardDisks) {
  Hosts();
  // Gives the network provider a controller to connect. Without it that row would count nothing.
  devices.NetworkCard("PciRoot(0x0)/Pci(0x19,0x0)", "001122AABBCC", true);
  struct Case {
    const char* what;
    const EFI_GUID* provider;
    bool secondListingConnects;
    bool searchConnects;
  };
  // The first flag is for a second listing and the second for a search after both listings. The
  // USB hard disk is the only row where neither connects again.
  const Case cases[] = {
      {"ATA hard disk", &ATA_HDD_BOOT_OPTION_PROVIDER_GUID, false, true},
      {"ATAPI CD", &ATAPI_CD_BOOT_OPTION_PROVIDER_GUID, false, true},
      {"USB hard disk", &USB_HDD_BOOT_OPTION_PROVIDER_GUID, false, false},
      {"USB floppy", &USB_FDD_BOOT_OPTION_PROVIDER_GUID, false, true},
      {"USB CD", &USB_CD_BOOT_OPTION_PROVIDER_GUID, false, true},
      {"PCI network", &PCI_LAN_BOOT_OPTION_PROVIDER_GUID, true, true},
  };
  // Returns how many ConnectController calls the action caused, by comparing the counter before
  // and after it.
  auto connects = [&](const std::function<void()>& call) {
    const UINT64 before = platform.Emulator().Counters().Get("ConnectController");
    call();
    return platform.Emulator().Counters().Get("ConnectController") - before;
  };
  // The USB rows share the same host controllers, yet each has to connect on its first listing.
  // The connected-once flags are therefore kept per provider.
  for (const Case& c : cases) {
    BOOT_OPTION_PROVIDER_PROTOCOL* provider = nullptr;
    ASSERT_EQ(bootmanager::gBS->LocateProtocol(c.provider, nullptr, reinterpret_cast<VOID**>(&provider)), EFI_SUCCESS);
    auto list = [&] {
      BOOT_OPTION_PROVIDER_ENTRY* entries = nullptr;
      provider->GetBootOptions(provider, nullptr, 0, &entries);
      bootmanager::FreeProviderEntries(entries);
    };
    auto search = [&] {
      VOID* paths = nullptr;
      UINTN count = 0;
      provider->GetDevicePaths(provider, nullptr, 0, &paths, &count);
      bootmanager::ReleasePool(paths);
    };
    // The order of the three calls matters: the first listing sets the flags, and the next two
    // calls show who respects them.
    EXPECT_GT(connects(list), 0u) << c.what << ": the first listing connects";
    EXPECT_EQ(connects(list) > 0, c.secondListingConnects) << c.what << ": the second listing";
    EXPECT_EQ(connects(search) > 0, c.searchConnects) << c.what << ": a device search after the listings";
  }
}

class NetworkProviders : public ::testing::Test, public ProviderFixture {};

TEST_F(NetworkProviders, CardsAreListedWithTheirStackOrTheirLegacyEntry) {
  // The helper returns the path under which the card is offered, and the expected entries use that
  // path instead of one written out here.
  const std::string ipv4 = devices.NetworkCard("PciRoot(0x0)/Pci(0x19,0x0)", "001122AABBCC", true);
  tree.Add("PciRoot(0x0)/Pci(0x1C,0x0)");
  const std::string ipv6 = devices.NetworkCard("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)", "0050569A0B1C", true, true);
  tree.Add("PciRoot(0x0)/Pci(0x1C,0x1)");
  const std::string legacy = devices.NetworkCard("PciRoot(0x0)/Pci(0x1C,0x1)/Pci(0x0,0x0)", "", false);
  tree.Add("PciRoot(0x0)/Pci(0x1C,0x2)");
  devices.NetworkCard("PciRoot(0x0)/Pci(0x1C,0x2)/Pci(0x0,0x0)", "", false);  // neither: not offered
  // The entry is tied to the path of the third card, which has no network stack. That makes the
  // card bootable and gives it its description.
  devices.BbsEntry(legacy, 2, 0x80, "IBA GE Slot 0100 v1381");
  devices.InstallLegacyBios();
  std::vector<Entry> entries;
  ASSERT_EQ(List(PCI_LAN_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  // Cards with a stack are named by MAC address and IP version, and the legacy card by the text of
  // its BBS entry. The fourth card is missing, so the groups run 0, 1, 2.
  const std::vector<Entry> expected = {
      {"LAN(001122AABBCC)-IPv4", ipv4, 0},
      {"LAN(0050569A0B1C)-IPv6", ipv6, 1},
      {"IBA GE Slot 0100 v1381", legacy, 2},
  };
  EXPECT_EQ(entries, expected);
  std::vector<std::string> texts;
  EXPECT_EQ(Expand(u"BootOptionProtocol(af4aa878-2a2b-4efc-a79c-f5cc8f3d3803)", &texts), EFI_SUCCESS);
  // The device search gives the same cards in the same order as the listing.
  EXPECT_EQ(texts, (std::vector<std::string>{ipv4, ipv6, legacy}));
}

// The two functions answer differently here: the search reports EFI_NOT_FOUND, while the listing
// succeeds with no entries. The ATA class returns EFI_NOT_FOUND for an empty listing.
TEST_F(NetworkProviders, TheLegacyBootProviderStandsForNoDevice) {
  std::vector<std::string> texts;
  EXPECT_EQ(Expand(u"BootOptionProtocol(ddb3bdc8-d357-4d7d-a3fd-32458bf56be7)", &texts), EFI_NOT_FOUND);
  EXPECT_TRUE(texts.empty());
  std::vector<Entry> entries;
  EXPECT_EQ(List(LEGACY_BOOT_OPTION_PROVIDER_GUID, {}, &entries), EFI_SUCCESS);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
