/*
 * Follows a legacy boot from a device path to the CSM's LegacyBoot call and back. The fixture
 * places a vendor table in low memory and three devices in the BBS table; a test may add USB
 * sticks or change the model, then installs it and calls BootPath. An attempt writes a boot order
 * into the vendor table, calls LegacyBoot and puts the BBS table back, so tests compare that table
 * before and after, while the vendor table still shows what the attempt wrote. Other tests cover
 * the state seen at the moment of the call, failures, and the fall back to a UEFI boot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "boot/boot_device_path.h"
#include "devices/platform_boot_configuration.h"
#include "emulator/hooks/boot_preparation_services.h"
#include "emulator/hooks/performance_recorder.h"
#include "emulator/legacy/csm_model.h"
#include "legacy/legacy_boot.h"
#include "protocols/boot_return.h"
#include "lib/service_tables.h"
#include "tests/bootmanager/boot/boot_fixture.h"
#include "uefi/protocols/disk_info.h"

namespace legacy_boot_test {
namespace {

using boot_test::PathOf;
using bootmanager::gBS;
using bootmanager::mSystemConfiguration;
using Bytes = std::vector<UINT8>;

constexpr char kSataDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
constexpr char kSecondDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)";
constexpr char kLanCard[] = "PciRoot(0x0)/Pci(0x19,0x0)";
// Linear address of the vendor table. The constructor passes it as a segment, 0xFC000 >> 4 =
// 0xFC00 with offset 0, so it must stay a multiple of 16.
constexpr UINT32 kTable = 0xFC000;
// Byte offset in the vendor table where the ordered list of hard disk numbers begins.
constexpr UINTN kHardDiskList = 17;

class LegacyBootPath : public ::testing::Test, public boot_test::BootFixture {
 protected:
  LegacyBootPath() {
    mSystemConfiguration.LegacyBootEnabled = 1;
    csm.PlaceVendorTable(0xE0100, static_cast<UINT16>(kTable >> 4), 0);
    disk = csm.AddBbsEntry({.path = PathOf(kSataDisk), .bbs_class = 1, .device_type = BBS_HARDDISK});
    second = csm.AddBbsEntry({.path = PathOf(kSecondDisk), .bbs_class = 1, .device_type = BBS_HARDDISK});
    lan = csm.AddBbsEntry({.path = PathOf(kLanCard), .bbs_class = 2, .device_type = BBS_BEV_DEVICE});
  }

  EFI_STATUS BootPath(const std::string& text, UINT16 option = 3) {
    const auto path = PathOf(text);
    return bootmanager::LegacyBootDevicePath(emulator::path_bytes::View(path), option, nullptr, 0);
  }
  // A snapshot of the first 240 entries, which takes in the USB indexes 200, 201, 210 and 230 used
  // below. Take it after everything that is meant to change the table, or the later comparison
  // fails for the wrong reason.
  Bytes BbsTable() { return Bytes(csm.BbsEntryBytes(0), csm.BbsEntryBytes(0) + 240 * BBS_TABLE_ENTRY_SIZE); }
  // Reads low memory at an offset from kTable and copies it, so the result does not change with
  // later attempts.
  Bytes TableBytes(UINTN offset, UINTN count) {
    auto bytes = csm.Low().Read(kTable + static_cast<UINT32>(offset), static_cast<UINT32>(count));
    return Bytes(bytes.begin(), bytes.end());
  }
  bool HasVariable(const std::u16string& name, const EFI_GUID& guid) {
    return platform.Variables().Find(name, guid) != nullptr;
  }

  emulator::CsmModel csm;
  UINT16 disk = 0, second = 0, lan = 0;
};

TEST_F(LegacyBootPath, BootsTheDeviceFirstAndPutsEverythingBackWhenItReturns) {
  csm.Install();
  csm.legacy_boot_status = EFI_DEVICE_ERROR;
  const Bytes before = BbsTable();
  EXPECT_EQ(BootPath(kSecondDisk, 7), EFI_DEVICE_ERROR) << "the status of LegacyBoot";
  ASSERT_EQ(csm.LegacyBootCalls().size(), 1u);
  EXPECT_EQ(csm.LegacyBootCalls()[0].bbs_path, PathOf(kSecondDisk));
  // The attempt wrote the order: hard disks first, the second disk's number in slot 0.
  EXPECT_EQ(TableBytes(1, 3), (Bytes{BBS_HARDDISK, BBS_FLOPPY, BBS_CDROM}));
  // The two disks are numbered 0 and 1 in table order; booting the second brings its number to the
  // front and leaves {1, 0}.
  EXPECT_EQ(TableBytes(kHardDiskList, 2), (Bytes{1, 0}));
  EXPECT_EQ(BbsTable(), before) << "the BBS table is as it was before the attempt";
  EXPECT_TRUE(csm.Low().RegionLocked());
  EXPECT_TRUE(csm.Low().LockedWrites().empty());
  // BootCurrent and BootState describe a running attempt and are gone after it, while
  // LastBootCurrent stays and names option 7.
  EXPECT_FALSE(HasVariable(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID));
  EXPECT_FALSE(HasVariable(u"BootState", BOOT_STATE_VARIABLE_GUID));
  const emulator::Variable* last = platform.Variables().Find(u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->data, (Bytes{7, 0}));
  UINT8* returnType = nullptr;
  ASSERT_EQ(gBS->LocateProtocol(&BOOT_RETURN_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&returnType)),
            EFI_SUCCESS);
  EXPECT_EQ(*returnType, BOOT_RETURN_TYPE_LEGACY);
}

// What the platform shows the legacy BIOS at the moment it is asked to boot.
// Copies of the variables: they are deleted once the boot comes back.
struct AtLegacyBoot {
  EFI_TPL tpl = 0;
  std::optional<emulator::Variable> bootCurrent, lastBootCurrent, bootState;
  UINT64 readyToBootSignals = 0;
};
// The firmware callbacks below have no parameter through which the test could hand them its own
// state, so they share these globals. The test must set gVariables and gModelLegacyBoot before it
// boots.
AtLegacyBoot gAtLegacyBoot;
UINT64 gReadyToBootSignals = 0;
EFI_LEGACY_BIOS_BOOT gModelLegacyBoot = nullptr;
emulator::VariableStore* gVariables = nullptr;

void EFIAPI CountReadyToBoot(EFI_EVENT, VOID*) { ++gReadyToBootSignals; }

EFI_STATUS EFIAPI ObservedLegacyBoot(EFI_LEGACY_BIOS_PROTOCOL* This, BBS_BBS_DEVICE_PATH* Path, UINT32 Size,
                                     VOID* Options) {
  // UEFI has no call that reads the current task priority level, but RaiseTPL returns the old one.
  // Raising to the highest level is legal from any level, and the restore undoes it at once.
  gAtLegacyBoot.tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(gAtLegacyBoot.tpl);
  const auto copy = [](const emulator::Variable* found) {
    return found != nullptr ? std::optional<emulator::Variable>(*found) : std::nullopt;
  };
  gAtLegacyBoot.bootCurrent = copy(gVariables->Find(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID));
  gAtLegacyBoot.lastBootCurrent = copy(gVariables->Find(u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID));
  gAtLegacyBoot.bootState = copy(gVariables->Find(u"BootState", BOOT_STATE_VARIABLE_GUID));
  gAtLegacyBoot.readyToBootSignals = gReadyToBootSignals;
  // Passes the call on to the model, so it is still recorded there and the model's status comes
  // back.
  return gModelLegacyBoot(This, Path, Size, Options);
}

TEST_F(LegacyBootPath, TheDeviceIsBootedPreparedAsForAUefiBootButWithoutTheWatchdog) {
  emulator::ErrorLogScreen errorLog;
  emulator::AcpiS3Save s3;
  emulator::PerformanceRecorder recorder;
  EFI_EVENT readyToBoot = nullptr;
  ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountReadyToBoot, nullptr,
                               &EFI_EVENT_GROUP_READY_TO_BOOT, &readyToBoot),
            EFI_SUCCESS);
  csm.Install();
  gVariables = &platform.Variables();
  // The model's own function has to be saved before the pointer is replaced, or ObservedLegacyBoot
  // would end up calling itself.
  gModelLegacyBoot = csm.LegacyBios()->LegacyBoot;
  csm.LegacyBios()->LegacyBoot = ObservedLegacyBoot;

  // Boots from TPL_CALLBACK rather than the application level, so that both the drop to
  // TPL_APPLICATION for the legacy BIOS and the return to the caller's level can be seen.
  const EFI_TPL callerTpl = gBS->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(BootPath(kSataDisk, 5), EFI_SUCCESS);
  const EFI_TPL afterTpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(callerTpl);
  gBS->CloseEvent(readyToBoot);

  ASSERT_EQ(csm.LegacyBootCalls().size(), 1u);
  EXPECT_EQ(gAtLegacyBoot.tpl, TPL_APPLICATION);
  EXPECT_EQ(afterTpl, TPL_CALLBACK) << "the caller's level is restored";
  ASSERT_TRUE(gAtLegacyBoot.bootCurrent);
  EXPECT_EQ(gAtLegacyBoot.bootCurrent->data, (Bytes{5, 0}));
  // Attribute bits are 1 non-volatile, 2 boot service and 4 runtime access. BootCurrent is thus
  // volatile (2 + 4 = 6), LastBootCurrent is kept across resets (1 + 2 + 4 = 7), and BootState is
  // kept but hidden from the running system (1 + 2 = 3).
  EXPECT_EQ(gAtLegacyBoot.bootCurrent->attributes, 6u);
  ASSERT_TRUE(gAtLegacyBoot.lastBootCurrent);
  EXPECT_EQ(gAtLegacyBoot.lastBootCurrent->data, (Bytes{5, 0}));
  EXPECT_EQ(gAtLegacyBoot.lastBootCurrent->attributes, 7u);
  ASSERT_TRUE(gAtLegacyBoot.bootState);
  EXPECT_EQ(gAtLegacyBoot.bootState->data, (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(gAtLegacyBoot.bootState->attributes, 3u);
  EXPECT_EQ(gAtLegacyBoot.readyToBootSignals, 1u);
  EXPECT_EQ(errorLog.Shows(), 1u);
  EXPECT_EQ(s3.Saves(), 1u);
  EXPECT_TRUE(Log("watchdog").empty()) << "no watchdog on the legacy road";
  // The phase mark "BDS" ends just before the legacy BIOS takes over and starts again when it returns.
  std::vector<std::string> order;
  // Keeps just the boot itself and the two BDS marks from the log, so other entries between them
  // do not disturb the comparison of their order.
  for (const auto& entry : platform.Emulator().Log().Entries()) {
    if (entry.kind == "legacy-boot") order.push_back("legacy boot");
    if (entry.kind == "measure" && (entry.text == "start BDS" || entry.text == "end BDS")) order.push_back(entry.text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"end BDS", "legacy boot", "start BDS"}));
}

TEST_F(LegacyBootPath, ASecondAttemptStartsFromTheRestoredTable) {
  csm.Install();
  EXPECT_EQ(BootPath(kSecondDisk), EFI_SUCCESS);
  // The legacy BIOS gains a disk between the attempts (an option ROM installed).
  csm.SetBbsEntry(5, {.path = PathOf("PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)"), .bus = 2, .bbs_class = 1,
                      .device_type = BBS_HARDDISK});
  // Taken after the new disk was added: a copy left over from the first attempt would put back a
  // table without that disk and fail the comparison.
  const Bytes before = BbsTable();
  EXPECT_EQ(BootPath(kLanCard), EFI_SUCCESS);
  EXPECT_EQ(BbsTable(), before) << "the copy is taken again at every attempt";
  EXPECT_EQ(TableBytes(1, 2), (Bytes{BBS_BEV_DEVICE, BBS_FLOPPY}));
  EXPECT_EQ(TableBytes(kHardDiskList, 3), (Bytes{0, 1, 2})) << "the first attempt's move is not carried over";
}

TEST_F(LegacyBootPath, FailuresEndTheAttemptWithTheRegionLocked) {
  struct Case {
    const char* what;
    std::string path;
    bool legacyEnabled;
    bool vendorTable;
    EFI_STATUS unlock;
    EFI_STATUS expected;
  };
  const Case kCases[] = {
      {"no BBS entry has the path", "PciRoot(0x0)/Pci(0x1F,0x5)/Sata(0x0,0xFFFF,0x0)", true, true, EFI_SUCCESS,
       EFI_NOT_FOUND},
      {"legacy boot disabled", kSataDisk, false, true, EFI_SUCCESS, EFI_UNSUPPORTED},
      {"no vendor table", kSataDisk, true, false, EFI_SUCCESS, EFI_NOT_FOUND},
      {"the region cannot be unlocked", kSataDisk, true, true, EFI_ACCESS_DENIED, EFI_ACCESS_DENIED},
  };
  csm.Install();
  const UINT32 block = 0xE0100;
  const auto signature = csm.Low().Read(block, 8);
  const Bytes saved(signature.begin(), signature.end());
  for (const Case& c : kCases) {
    mSystemConfiguration.LegacyBootEnabled = c.legacyEnabled ? 1 : 0;
    // Zeroing the eight saved bytes hides the vendor table from the search. Each round writes
    // either these zeros or the saved bytes, so no case inherits the state of the one before.
    csm.Low().Write(block, c.vendorTable ? saved : Bytes(8, 0));
    csm.Low().unlock_status = c.unlock;
    EXPECT_EQ(BootPath(c.path), c.expected) << c.what;
    EXPECT_TRUE(csm.LegacyBootCalls().empty()) << c.what;
    EXPECT_TRUE(csm.Low().RegionLocked()) << c.what;
    EXPECT_TRUE(csm.Low().LockedWrites().empty()) << c.what;
    EXPECT_FALSE(HasVariable(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID)) << c.what;
  }
}

TEST_F(LegacyBootPath, APathWithoutABbsEntryFailsTheLegacyAttemptAndTheUefiAttemptFollows) {
  const std::string disk = "PciRoot(0x0)/Pci(0x1F,0x5)/Sata(0x0,0xFFFF,0x0)";
  tree.Add("PciRoot(0x0)/Pci(0x1F,0x5)");
  tree.AddBlockDevice(disk);
  tree.AddFileSystem(disk + "/HD(1,MBR,0x1234,0x800,0x1000)", {{u"\\EFI\\BOOT\\BOOTX64.EFI", "Loader"}});
  Program("Loader");
  mSystemConfiguration.UefiBootEnabled = 1;
  // With the legacy attempt first, its EFI_NOT_FOUND must not end the boot. The path names PCI
  // function 5 while the BBS entries name function 2, so only the loader on the disk's partition
  // can start.
  mSystemConfiguration.LegacyFirst = 1;
  csm.Install();
  const auto path = PathOf(disk);
  EXPECT_EQ(bootmanager::BootDevicePath(emulator::path_bytes::View(path), 2, nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(csm.LegacyBootCalls().empty());
  EXPECT_EQ(Started(), std::vector<std::string>{"Loader"});
}

TEST_F(LegacyBootPath, WithoutALegacyBiosTheAttemptFails) {
  csm.Install({.legacy_bios = false});
  // Any error will do here; the test does not tie the attempt to one status.
  EXPECT_TRUE(EFI_ERROR(BootPath(kSataDisk)));
  EXPECT_TRUE(csm.LegacyBootCalls().empty());
}

TEST_F(LegacyBootPath, AUsbStickGetsAnEntryOfItsOwnForTheAttempt) {
  const std::string stick = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)";
  tree.Add("PciRoot(0x0)/Pci(0x14,0x0)");
  tree.AddUsbStick(stick, 0x0781, 0x5567, u"S1");
  ASSERT_EQ(gBS->ConnectController(tree.RootBridge(), nullptr, nullptr, true), EFI_SUCCESS);
  csm.Install();
  const Bytes before = BbsTable();
  // The second round must give the same index and number as the first, which it can do only if the
  // first left slot 210 free again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(BootPath(stick), EFI_SUCCESS) << attempt;
    // 210 + 0x47 = 281, which is 25 in one byte. The expected bytes are those of a swap with slot
    // 0, {0, 1, 25} to {25, 1, 0}; shifting the others down would give {25, 0, 1}.
    EXPECT_EQ(TableBytes(kHardDiskList, 3), (Bytes{25, 1, 0})) << "index 210 gives 210 + 0x47, moved to slot 0";
    EXPECT_EQ(TableBytes(178, 7), (Bytes{0xFF, 0xFF, 3, 0xFF, 0, 0xFF, 25}))
        << "a record at root port 3; the tree's controller has no PCI location";
    EXPECT_EQ(BbsTable(), before) << "the entry is taken back with the rest";
    EXPECT_EQ(csm.DevicePathTable()[210], nullptr) << "and its path with it";
  }
  EXPECT_EQ(csm.LegacyBootCalls().size(), 2u);
}

// The inquiry answer of a CD/DVD drive behind a USB mass-storage interface.
EFI_STATUS EFIAPI CdInquiry(EFI_DISK_INFO_PROTOCOL*, VOID* data, UINT32* size) {
  if (*size < 1) return EFI_BUFFER_TOO_SMALL;
  static_cast<UINT8*>(data)[0] = 0x05;
  *size = 1;
  return EFI_SUCCESS;
}

TEST_F(LegacyBootPath, UsbDevicesAreClassifiedIntoTheirRanges) {
  // One stick per root port; the records come out in index order.
  struct Case {
    const char* what;
    UINT8 subClass;
    bool cd;
    bool media;
    UINT8 kind;    // in the record; 0xFF: no entry
    UINT8 number;  // its device number
  };
  // The numbers are sums cut to one byte: 200 + 0x3B = 259 gives 3, and 201 + 0x3B = 260 gives 4,
  // plus 1 for the floppy before it, 5. The order of the cases fixes the port of each stick.
  const Case kCases[] = {
      {"UFI floppy: index 200, (200 + 0x3B) mod 256", 0x04, false, true, 1, 3},
      {"SFF-8070i: formatted floppy at 201, one floppy before", 0x05, false, true, 2, 5},
      {"SCSI disk: index 210", 0x06, false, true, 0, 25},
      {"CD-ROM: index 230", 0x06, true, true, 5, 16},
      {"no medium: no entry", 0x06, false, false, 0xFF, 0},
  };
  // The tree is given the address of this object, so it has to outlive both boots.
  EFI_DISK_INFO_PROTOCOL cdInfo = {};
  cdInfo.Inquiry = CdInquiry;
  tree.Add("PciRoot(0x0)/Pci(0x14,0x0)");
  UINT8 port = 1;
  for (const Case& c : kCases) {
    const std::string stick = "PciRoot(0x0)/Pci(0x14,0x0)/USB(" + std::to_string(port++) + ",0x0)";
    std::vector<std::pair<EFI_GUID, VOID*>> extra;
    if (c.cd) extra.push_back({EFI_DISK_INFO_PROTOCOL_GUID, &cdInfo});
    // Subclass and medium are set before the controllers are connected and the model is installed,
    // so the boot sees the finished devices.
    tree.AddUsbStick(stick, 0x0781, 0x5567, u"S", extra).interface.InterfaceSubClass = c.subClass;
    tree.LastUsbBlockDevice().media.MediaPresent = c.media;
  }
  ASSERT_EQ(gBS->ConnectController(tree.RootBridge(), nullptr, nullptr, true), EFI_SUCCESS);
  csm.Install();
  EXPECT_EQ(BootPath("PciRoot(0x0)/Pci(0x14,0x0)/USB(3,0x0)"), EFI_SUCCESS);
  EXPECT_EQ(BootPath("PciRoot(0x0)/Pci(0x14,0x0)/USB(5,0x0)"), EFI_NOT_FOUND) << "no entry, nothing to boot";
  // The records of the last attempt that wrote them, the first one.
  port = 1;
  UINTN record = 0;
  for (const Case& c : kCases) {
    const UINT8 ownPort = port++;
    // A stick without an entry uses up a port but no record, so the port number moves on while the
    // record index stays.
    if (c.kind == 0xFF) continue;
    const Bytes bytes = TableBytes(178 + record++ * 8, 7);
    EXPECT_EQ(bytes[2], ownPort) << c.what;
    EXPECT_EQ(bytes[4], c.kind) << c.what;
    EXPECT_EQ(bytes[6], c.number) << c.what;
  }
  // Four records were written, so this reads offset 178 + 4 * 8 = 210, the first byte after them.
  EXPECT_EQ(TableBytes(178 + record * 8, 1), Bytes{0}) << "nothing for the stick without a medium";
}

TEST_F(LegacyBootPath, UsbEntriesAreSkippedInATableThatEndsBeforeThem) {
  const std::string stick = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)";
  tree.Add("PciRoot(0x0)/Pci(0x14,0x0)");
  tree.AddUsbStick(stick, 0x0781, 0x5567, u"S1");
  ASSERT_EQ(gBS->ConnectController(tree.RootBridge(), nullptr, nullptr, true), EFI_SUCCESS);
  // 220 entries would still hold index 210 but not the CD-ROM index 230. The stick gets no entry
  // even so: the USB indexes are left out together, not one by one.
  csm.ReportBbsCount(220);
  csm.Install();
  EXPECT_EQ(BootPath(stick), EFI_NOT_FOUND);
  EXPECT_EQ(csm.DevicePathTable()[210], nullptr);
  EXPECT_EQ(BootPath(kSataDisk), EFI_SUCCESS) << "the table's own devices still boot";
}

}  // namespace
}  // namespace legacy_boot_test
