// Booting load options on a small board: short-form and full paths, the
// removable-media default file, the block-device fall-back, USB class and
// WWID short forms, and what the platform goes through around one attempt.
#include <gtest/gtest.h>

#include <cstring>

#include "boot/boot_device_path.h"
#include "boot/boot_load_option.h"
#include "boot/prepare_to_boot.h"
#include "core/end_of_dxe.h"
#include "devices/boot_device_access.h"
#include "devices/platform_boot_configuration.h"
#include "emulator/hooks/boot_device_access.h"
#include "emulator/hooks/boot_preparation_services.h"
#include "emulator/hooks/performance_recorder.h"
#include "protocols/boot_option_node.h"
#include "protocols/boot_option_provider.h"
#include "protocols/boot_return.h"
#include "tests/bootmanager/boot/boot_fixture.h"
#include "emulator/core/program_image.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/protocols/pxe_base_code.h"

namespace {

using namespace bootmanager;
using boot_test::PathOf;

constexpr char kSata[] = "PciRoot(0x0)/Pci(0x1F,0x2)";
constexpr char kDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
constexpr char kEsp[] =
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)";
constexpr char kEspShortForm[] = "HD(1,GPT,0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0,0x800,0x100000)";
constexpr char16_t kGrub[] = u"\\EFI\\debian\\grubx64.efi";
constexpr char16_t kDefaultFile[] = u"\\EFI\\BOOT\\BOOTX64.EFI";
constexpr char kUsbHost[] = "PciRoot(0x0)/Pci(0x14,0x0)";

// A plain counter at file scope, because the event is created with a null context. The fixture's
// constructor zeroes it, so a count never carries over from one test to the next.
UINT64 gReadyToBootSignals = 0;
void EFIAPI CountReadyToBoot(EFI_EVENT, VOID*) { ++gReadyToBootSignals; }

class UefiBoot : public ::testing::Test, public boot_test::BootFixture {
 protected:
  // Sets up what the tests share: two programs that can be started, UEFI boot enabled, and a
  // listener on the ready-to-boot event group. Legacy settings are left for a test to change
  // itself.
  UefiBoot() {
    Program("Grub");
    Program("OsLoader");
    mSystemConfiguration.UefiBootEnabled = 1;
    gReadyToBootSignals = 0;
    platform.SystemTable()->BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountReadyToBoot, nullptr,
                                                        &EFI_EVENT_GROUP_READY_TO_BOOT, &ready_to_boot_);
  }
  // Closes the event so that no later signal reaches the counter through this fixture.
  ~UefiBoot() override { platform.SystemTable()->BootServices->CloseEvent(ready_to_boot_); }

  // A SATA disk with an EFI system partition holding `files`.
  void AddInstalledDisk(const boot_test::Files& files) {
    // The three paths nest, controller, disk, partition. A declared device gets its handle only
    // when its parent is connected, so nothing here exists until the boot code connects the path.
    tree.Add(kSata);
    tree.AddBlockDevice(kDisk);
    tree.AddFileSystem(kEsp, files);
  }
  // Fetches the option's current CRC and hands it straight back, so the boot passes the staleness
  // check. Tests of that check call BootLoadOption themselves.
  EFI_STATUS Boot(UINT16 number) {
    UINT32 crc = 0;
    EXPECT_EQ(GetBootOptionCrc(number, &crc), EFI_SUCCESS);
    return BootLoadOption(number, crc);
  }
  const emulator::Variable* Global(std::u16string_view name) {
    return platform.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID);
  }
  // Gives the full device path of the image started at that position, as text. at() throws when
  // there were fewer starts, so callers first assert on Started().
  std::string StartedFile(size_t index) const {
    const auto& start = platform.Emulator().Images().Starts().at(index);
    auto text = emulator::DevicePathToText(start.device_path, false, true);
    return std::string(text->begin(), text->end());
  }

  EFI_EVENT ready_to_boot_ = nullptr;
};

// Cuts each UTF-16 unit down to one char, which is right only for ASCII text such as the file
// names used here.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

TEST_F(UefiBoot, InstalledSystemBootsThroughTheHardDriveShortFormAndCleansUpWhenItReturns) {
  AddInstalledDisk({{kGrub, "Grub"}});
  emulator::BootDeviceAccess access;
  emulator::ErrorLogScreen errorLog;
  emulator::AcpiS3Save s3;
  // Called after the emulated access object is built, so that the lookup can find it. Without this
  // order the call list checked below would stay empty.
  LocateBootDeviceAccess();
  const std::vector<UINT8> data = {'q', 'u', 'i', 'e', 't'};
  AddOption(1, std::string(kEspShortForm) + "/" + Narrow(kGrub), LOAD_OPTION_ACTIVE, data);

  EXPECT_EQ(Boot(1), EFI_SUCCESS);

  ASSERT_EQ(Started(), std::vector<std::string>{"Grub"});
  // The option holds only the partition node and the file, but the image must have been started
  // from the full path, beginning at the root bridge.
  EXPECT_EQ(StartedFile(0), std::string(kEsp) + "/" + Narrow(kGrub));
  EXPECT_EQ(platform.Emulator().Images().Starts()[0].load_options, data);
  // Prepared: the error-log screen, ready-to-boot, one S3 save, a 300 s watchdog.
  EXPECT_EQ(errorLog.Shows(), 1u);
  EXPECT_EQ(gReadyToBootSignals, 1u);
  EXPECT_EQ(s3.Saves(), 1u);
  EXPECT_EQ(s3.LastLegacyMemoryAddress(), nullptr);
  EXPECT_EQ(Log("watchdog"), (std::vector<std::string>{"armed for 300 s, code 0", "disabled"}));
  // The search for the partition and the boot itself each open the boot devices and close them again.
  EXPECT_EQ(access.Calls(), (std::vector<std::string>{"mode on", "apply", "mode off", "mode on", "mode off"}));
  // Returned: "BootCurrent" and "BootState" are gone, "LastBootCurrent" stays.
  EXPECT_EQ(Global(u"BootCurrent"), nullptr);
  EXPECT_EQ(platform.Variables().Find(u"BootState", BOOT_STATE_VARIABLE_GUID), nullptr);
  ASSERT_NE(Global(u"LastBootCurrent"), nullptr);
  EXPECT_EQ(Global(u"LastBootCurrent")->data, (std::vector<UINT8>{1, 0}));
  // Attributes 7 are non-volatile (1), boot-service (2) and runtime access (4), so the record
  // outlives a reset and the operating system can read it.
  EXPECT_EQ(Global(u"LastBootCurrent")->attributes, 7u);
  auto returns = platform.Emulator().Handles().HandlesWith(BOOT_RETURN_PROTOCOL_GUID);
  ASSERT_EQ(returns.size(), 1u);
  EXPECT_EQ(*static_cast<UINT8*>(platform.Emulator().Handles().Interface(returns[0], BOOT_RETURN_PROTOCOL_GUID)),
            BOOT_RETURN_TYPE_UEFI);
  EXPECT_EQ(platform.ConsoleAttribute(), 0x0F);
  EXPECT_EQ(platform.ConsoleText(), u"  ");
}

// Counts the end-of-DXE signals. The fixture does not reset this counter, so the test that uses it
// does.
UINT64 gEndOfDxeSignals = 0;
void EFIAPI CountEndOfDxe(EFI_EVENT, VOID*) { ++gEndOfDxeSignals; }

// Firmware defers images from disks until the DXE phase is closed; the
// first disk boot closes it, once, and later boots find it closed.
TEST_F(UefiBoot, TheFirstDiskBootClosesTheDxePhaseOnce) {
  AddInstalledDisk({{kGrub, "Grub"}});
  AddOption(1, std::string(kEsp) + "/" + Narrow(kGrub));
  gEndOfDxeSignals = 0;
  EFI_EVENT endOfDxe = nullptr;
  platform.SystemTable()->BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountEndOfDxe, nullptr,
                                                      &EFI_END_OF_DXE_EVENT_GROUP_GUID, &endOfDxe);
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  EXPECT_EQ(Started(), (std::vector<std::string>{"Grub", "Grub"}));
  EXPECT_EQ(gEndOfDxeSignals, 1u);
  // The second boot must not install the ready-to-lock protocol again, so one handle carries it
  // after two boots.
  EXPECT_EQ(platform.Emulator().Handles().HandlesWith(EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID).size(), 1u);
  platform.SystemTable()->BootServices->CloseEvent(endOfDxe);
}

TEST_F(UefiBoot, WhileTheImageRunsTheBootIsMarkedInProgress) {
  AddInstalledDisk({{kGrub, "Watcher"}});
  std::vector<std::string> seen;
  // The program looks at the variables from inside the running image, the one moment when both
  // exist. Its findings go into a list instead of being asserted there, and a missing entry shows
  // which check failed.
  platform.Emulator().Images().RegisterProgram("Watcher", [&](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    const emulator::Variable* current = Global(u"BootCurrent");
    const emulator::Variable* state = platform.Variables().Find(u"BootState", BOOT_STATE_VARIABLE_GUID);
    // Attributes 6 are boot-service and runtime access without non-volatile, so BootCurrent does
    // not survive a reset. The data is option number 7 as two bytes, low byte first.
    if (current != nullptr && current->attributes == 6 && current->data == std::vector<UINT8>{7, 0})
      seen.push_back("BootCurrent");
    // Attributes 3 are non-volatile and boot-service access. The mark therefore survives a reset,
    // which is how a boot that never returned can be told afterwards.
    if (state != nullptr && state->attributes == 3 && state->data == std::vector<UINT8>{1, 0, 0, 0})
      seen.push_back("BootState");
    return EFI_LOAD_ERROR;
  });
  AddOption(7, std::string(kEsp) + "/" + Narrow(kGrub));
  // The image's error fails the option's only path.
  EXPECT_EQ(Boot(7), EFI_NOT_FOUND);
  EXPECT_EQ(seen, (std::vector<std::string>{"BootCurrent", "BootState"}));
  EXPECT_EQ(Global(u"BootCurrent"), nullptr);
}

TEST_F(UefiBoot, TwoAttemptsSaveTheS3DataOnceAndLeaveTwoReturnHandles) {
  AddInstalledDisk({{kGrub, "Grub"}});
  emulator::AcpiS3Save s3;
  AddOption(1, std::string(kEsp) + "/" + Narrow(kGrub));
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  // Ready-to-boot is signalled for each attempt, whereas the S3 data is saved for the first alone.
  EXPECT_EQ(gReadyToBootSignals, 2u);
  EXPECT_EQ(s3.Saves(), 1u);
  // Each attempt arms the watchdog and disables it again, so two attempts make 2 x 2 = 4 entries.
  EXPECT_EQ(Log("watchdog").size(), 4u);
  EXPECT_EQ(platform.Emulator().Handles().HandlesWith(BOOT_RETURN_PROTOCOL_GUID).size(), 2u);
}

struct PathCase {
  const char* what;
  std::string path;
  boot_test::Files espFiles;
  bool espOnDisk;  // the file system is a child of the disk (made when the disk is connected)
  EFI_STATUS expected;
  // Names the program that must have run. An empty name means none may run and selects the checks
  // for a failed load.
  std::string started;
};

class UefiBootPaths : public UefiBoot, public ::testing::WithParamInterface<PathCase> {};

TEST_P(UefiBootPaths, FindsTheImageOnTheDevice) {
  const PathCase& c = GetParam();
  // The same disk is present in every case, so a case differs only in the option's path and the
  // files on the partition.
  AddInstalledDisk(c.espFiles);
  AddOption(2, c.path);
  EXPECT_EQ(Boot(2), c.expected) << c.what;
  if (c.started.empty()) {
    EXPECT_TRUE(Started().empty()) << c.what;
    // Preparation comes after a successful load. If it came before, a missing file would still
    // signal ready-to-boot and overwrite the record of the last boot.
    EXPECT_EQ(gReadyToBootSignals, 0u) << "a failed load prepares nothing";
    EXPECT_EQ(Global(u"LastBootCurrent"), nullptr);
  } else {
    EXPECT_EQ(Started(), std::vector<std::string>{c.started}) << c.what;
  }
}

// Tests are named by index, Case0 to Case5, since googletest names cannot hold the spaces of the
// descriptions; the description appears in the failure message instead.
INSTANTIATE_TEST_SUITE_P(
    Paths, UefiBootPaths,
    ::testing::Values(
        PathCase{"a full path to the file", std::string(kEsp) + "/" + Narrow(kGrub), {{kGrub, "Grub"}}, true,
                 EFI_SUCCESS, "Grub"},
        PathCase{"a path that ends at the partition loads the removable-media default file", kEsp,
                 {{kDefaultFile, "OsLoader"}}, true, EFI_SUCCESS, "OsLoader"},
        PathCase{"a raw block device is reconnected and its first file system supplies the default file", kDisk,
                 {{kDefaultFile, "OsLoader"}}, true, EFI_SUCCESS, "OsLoader"},
        PathCase{"a missing file fails to load", std::string(kEsp) + "/" + Narrow(kGrub), {{kDefaultFile, "OsLoader"}},
                 true, EFI_NOT_FOUND, ""},
        PathCase{"a device without any way to load from reports the block I/O test",
                 kSata, {}, true, EFI_NOT_FOUND, ""},
        PathCase{"a short form whose partition is nowhere finds nothing",
                 "HD(1,GPT,11111111-2222-3333-4444-555555555555,0x800,0x100000)/" + Narrow(kGrub), {{kGrub, "Grub"}},
                 true, EFI_NOT_FOUND, ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(UefiBoot, EachStepOfFindingAndStartingTheImageIsMeasuredInTurn) {
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> steps;  // the measured steps of module "UefiBoot"
  };
  // Once the image has been found, both cases go through these same steps, so they are appended to
  // each case's own list.
  const std::vector<std::string> kPrepare = {"LoadImage", "SetTpl", "PrepareToBoot"};
  const Case kCases[] = {
      {"a path that ends at the partition", kEsp,
       {"ConnectDevicePath", "OpenProtocol:FWVolume", "EfiSimpleFileSystem", "FinishDevicePath"}},
      {"a raw block device", kDisk,
       {"ConnectDevicePath", "OpenProtocol:FWVolume", "EfiSimpleFileSystem", "OpenLoadFileProtocol",
        "LoadFileCheck"}},
  };
  AddInstalledDisk({{kDefaultFile, "OsLoader"}});
  for (const Case& c : kCases) {
    // A fresh recorder for each case keeps the marks of the first boot out of the second
    // comparison.
    emulator::PerformanceRecorder recorder;
    AddOption(2, c.path);
    ASSERT_EQ(Boot(2), EFI_SUCCESS) << c.what;
    std::vector<std::string> expected;
    // Each step becomes a start directly followed by its end, so the comparison also proves that
    // steps neither overlap nor nest. The partition case has 4 + 3 steps and thus 14 marks, the
    // block device 5 + 3 steps and 16 marks.
    for (const auto* steps : {&c.steps, &kPrepare})
      for (const std::string& step : *steps) expected.insert(expected.end(), {"start " + step, "end " + step});
    std::vector<std::string> marks;
    // Marks from other modules may lie in between and are dropped, which keeps the order of the
    // remaining ones.
    for (const emulator::MeasurementMark& mark : recorder.Marks())
      if (mark.module == u"UefiBoot")
        marks.push_back((mark.start ? "start " : "end ") + std::string(mark.token.begin(), mark.token.end()));
    EXPECT_EQ(marks, expected) << c.what;
  }
}

TEST_F(UefiBoot, AShortFormWhosePartitionIsMissingLeavesTheBootDevicesClosed) {
  AddInstalledDisk({{kGrub, "Grub"}});
  emulator::BootDeviceAccess access;
  LocateBootDeviceAccess();
  AddOption(1, "HD(1,GPT,11111111-2222-3333-4444-555555555555,0x800,0x100000)/" + Narrow(kGrub));
  EXPECT_EQ(Boot(1), EFI_NOT_FOUND);
  // The search opens the boot devices before it knows whether the partition exists, so its failure
  // path has to close them too. Both the final state and the last call are checked.
  EXPECT_FALSE(access.ModeOn());
  EXPECT_EQ(access.Calls().back(), "mode off");
}

TEST_F(UefiBoot, AStaleCrcIsRefusedBeforeAnythingIsConnected) {
  AddInstalledDisk({{kGrub, "Grub"}});
  AddOption(1, std::string(kEsp) + "/" + Narrow(kGrub));
  AddOption(2, std::string(kEsp) + "/" + Narrow(kGrub), LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP);
  // One is an ordinary boot option and the other an application, so the check is shown to come
  // before the two kinds part ways.
  for (UINT16 number : {1, 2}) {
    UINT32 crc = 0;
    ASSERT_EQ(GetBootOptionCrc(number, &crc), EFI_SUCCESS);
    // Flipping the lowest bit yields a value that is certain to differ from the real CRC.
    EXPECT_EQ(BootLoadOption(number, crc ^ 1), EFI_CRC_ERROR);
  }
  // Option 9 was never added, and that is reported as not found, not as a CRC mismatch.
  EXPECT_EQ(BootLoadOption(9, 0), EFI_NOT_FOUND);
  // An empty list means the tree's driver was started on no controller, so the refusal came before
  // any device was touched.
  EXPECT_TRUE(tree.Started().empty());
  EXPECT_TRUE(Started().empty());
}

TEST_F(UefiBoot, AnApplicationIsStartedWithoutPreparingTheBoot) {
  AddInstalledDisk({{kGrub, "Grub"}});
  emulator::ErrorLogScreen errorLog;
  AddOption(3, std::string(kEsp) + "/" + Narrow(kGrub), LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP, {1, 2});
  EXPECT_EQ(Boot(3), EFI_SUCCESS);
  EXPECT_EQ(Started(), std::vector<std::string>{"Grub"});
  EXPECT_EQ(platform.Emulator().Images().Starts()[0].load_options, (std::vector<UINT8>{1, 2}));
  // The error-log screen still appears for an application. Ready-to-boot, the watchdog,
  // LastBootCurrent and the return handle belong to real boot attempts and must all be absent.
  EXPECT_EQ(errorLog.Shows(), 1u);
  EXPECT_EQ(gReadyToBootSignals, 0u);
  EXPECT_EQ(Global(u"LastBootCurrent"), nullptr);
  EXPECT_TRUE(Log("watchdog").empty());
  EXPECT_TRUE(platform.Emulator().Handles().HandlesWith(BOOT_RETURN_PROTOCOL_GUID).empty());
}

// A caller that runs raised (a milestone hook, a hotkey handler) gets its
// level back; the image itself always runs at TPL_APPLICATION.
TEST_F(UefiBoot, TheImageRunsAtApplicationLevelAndTheCallersLevelIsRestored) {
  EFI_BOOT_SERVICES* bs = platform.SystemTable()->BootServices;
  std::vector<EFI_TPL> seen;
  platform.Emulator().Images().RegisterProgram("TplWatcher", [&](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    // UEFI has no call that reads the current level, so it is raised to the highest, which returns
    // the previous one, and put back at once.
    const EFI_TPL current = bs->RaiseTPL(TPL_HIGH_LEVEL);
    bs->RestoreTPL(current);
    seen.push_back(current);
    return EFI_SUCCESS;
  });
  AddInstalledDisk({{kGrub, "TplWatcher"}});
  AddOption(1, std::string(kEsp) + "/" + Narrow(kGrub));
  AddOption(2, std::string(kEsp) + "/" + Narrow(kGrub), LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP);
  for (UINT16 number : {1, 2}) {
    // The caller's raised level. The boot has to lower it for the image and raise it again before
    // returning.
    bs->RaiseTPL(TPL_CALLBACK);
    EXPECT_EQ(Boot(number), EFI_SUCCESS) << number;
    const EFI_TPL after = bs->RaiseTPL(TPL_HIGH_LEVEL);
    // Goes down to application level instead of back to the level just read. This undoes the raise
    // at the top of the loop, so the next round and the teardown start from the normal level.
    bs->RestoreTPL(TPL_APPLICATION);
    EXPECT_EQ(after, TPL_CALLBACK) << number;
  }
  EXPECT_EQ(seen, (std::vector<EFI_TPL>{TPL_APPLICATION, TPL_APPLICATION}));
}

TEST_F(UefiBoot, AUsbClassShortFormTriesEveryMatchingStickInTurn) {
  tree.Add(kUsbHost);
  tree.AddUsbStick(std::string(kUsbHost) + "/USB(0x1,0x0)", 0x0781, 0x5567, u"AAAA");
  // The first stick matches the class node but its file system is empty, so success depends on the
  // search carrying on to the second stick.
  tree.AddFileSystem(std::string(kUsbHost) + "/USB(0x1,0x0)/HD(1,MBR,0x11111111,0x800,0x1000)", {});
  tree.AddUsbStick(std::string(kUsbHost) + "/USB(0x2,0x0)", 0x0781, 0x5567, u"BBBB");
  tree.AddFileSystem(std::string(kUsbHost) + "/USB(0x2,0x0)/HD(1,MBR,0x22222222,0x800,0x1000)",
                     {{kDefaultFile, "OsLoader"}});
  // Vendor and product are the sticks' own; class 0x8, subclass 0x6 and protocol 0x50 are USB mass
  // storage with SCSI commands over bulk-only transport.
  AddOption(4, "UsbClass(0x781,0x5567,0x8,0x6,0x50)");
  EXPECT_EQ(Boot(4), EFI_SUCCESS);
  ASSERT_EQ(Started(), std::vector<std::string>{"OsLoader"});
  EXPECT_EQ(StartedFile(0), std::string(kUsbHost) + "/USB(0x2,0x0)/HD(1,MBR,0x22222222,0x800,0x1000)/" +
                                Narrow(kDefaultFile));
}

TEST_F(UefiBoot, AUsbClassShortFormFailsWhenNoStickHoldsALoader) {
  tree.Add(kUsbHost);
  tree.AddUsbStick(std::string(kUsbHost) + "/USB(0x1,0x0)", 0x0781, 0x5567, u"AAAA");
  tree.AddFileSystem(std::string(kUsbHost) + "/USB(0x1,0x0)/HD(1,MBR,0x11111111,0x800,0x1000)", {});
  // 0xFFFF and 0xFF match any value in a USB class node, so this one fits the stick and fails only
  // because there is no default file on it.
  AddOption(4, "UsbClass(0xFFFF,0xFFFF,0x8,0xFF,0xFF)");
  EXPECT_EQ(Boot(4), EFI_NOT_FOUND);
  // Here the vendor fits no stick, so there is nothing to try; the caller sees the same status as
  // before.
  AddOption(5, "UsbClass(0x1234,0xFFFF,0xFF,0xFF,0xFF)");
  EXPECT_EQ(Boot(5), EFI_NOT_FOUND);
}

TEST_F(UefiBoot, AUsbWwidShortFormMatchesOnlyTheExactSerialNumber) {
  tree.Add(kUsbHost);
  // The two wrong serials are one character longer and one shorter than the wanted one. A
  // comparison that stopped at the shorter length would accept them.
  for (auto [port, serial] : {std::pair{1, u"ABC"}, std::pair{2, u"ABCD"}, std::pair{3, u"AB"}}) {
    // The port is written in decimal after "0x", which is correct for single digits only. Port 2
    // gives USB(0x2,0x0) and, below, the disk signature 0x11111112.
    const std::string stick = std::string(kUsbHost) + "/USB(0x" + std::to_string(port) + ",0x0)";
    tree.AddUsbStick(stick, 0x0781, 0x5567, serial);
    tree.AddFileSystem(stick + "/HD(1,MBR,0x1111111" + std::to_string(port) + ",0x800,0x1000)",
                       {{kDefaultFile, "Stick" + std::to_string(port)}});
    // Every stick's program can run, so a wrong match would show up by name in Started().
    Program("Stick" + std::to_string(port));
  }
  AddOption(6, "UsbWwid(0x781,0x5567,0x0,\"ABC\")");
  EXPECT_EQ(Boot(6), EFI_SUCCESS);
  EXPECT_EQ(Started(), std::vector<std::string>{"Stick1"});
}

TEST_F(UefiBoot, LegacyIsTriedAroundTheUefiAttemptAndABbsPathIsNeverOfferedToTheUefiLoader) {
  AddInstalledDisk({{kGrub, "Grub"}});
  mSystemConfiguration.LegacyBootEnabled = 1;
  mSystemConfiguration.LegacyFirst = 1;
  AddOption(1, std::string(kEsp) + "/" + Narrow(kGrub));
  // The UEFI attempt follows the legacy one, which this platform cannot make.
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  EXPECT_EQ(Started(), std::vector<std::string>{"Grub"});
  mSystemConfiguration.LegacyFirst = 0;
  // Legacy comes last, and its failure is the path's result: the option is not booted.
  EXPECT_EQ(Boot(1), EFI_NOT_FOUND);
  // The second entry shows that the UEFI attempt did start the image, although the overall result
  // is a failure.
  EXPECT_EQ(Started(), (std::vector<std::string>{"Grub", "Grub"}));
  AddOption(8, "BBS(HD,Disk,0x0)");
  EXPECT_EQ(Boot(8), EFI_NOT_FOUND);
  // The count stays at two: the BBS option started no image.
  EXPECT_EQ(Started().size(), 2u);
}

// A network card that boots over its load-file protocol and leaves its PXE
// base code running.
UINT64 gPxeStops = 0;
// Counts the calls and does nothing else; the test zeroes the counter before its first boot.
EFI_STATUS EFIAPI StopPxe(EFI_PXE_BASE_CODE_PROTOCOL*) {
  ++gPxeStops;
  return EFI_SUCCESS;
}
// Follows the two-call pattern of the load-file protocol: a first call without a buffer learns the
// size, a second one with enough room receives the image. The path and the boot policy are
// ignored.
EFI_STATUS EFIAPI LoadNetworkImage(EFI_LOAD_FILE_PROTOCOL*, EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN, UINTN* size,
                                   VOID* buffer) {
  const std::vector<UINT8> image = emulator::ImageFileBytes("OsLoader");
  // A null buffer counts as too small whatever size is passed. The needed size is written before
  // returning, since the caller allocates by it.
  if (buffer == nullptr || *size < image.size()) {
    *size = image.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(image.begin(), image.end(), static_cast<UINT8*>(buffer));
  *size = image.size();
  return EFI_SUCCESS;
}

TEST_F(UefiBoot, ANetworkBootStopsThePxeBaseCodeWhenTheImageReturnsAndLetsTheCardGo) {
  EFI_LOAD_FILE_PROTOCOL loadFile = {LoadNetworkImage};
  EFI_PXE_BASE_CODE_PROTOCOL pxe = {};
  pxe.Stop = StopPxe;
  gPxeStops = 0;
  // The path stops at the card's MAC node and names no file, so the image has to come from the
  // load-file protocol on that handle.
  const std::string nic = "PciRoot(0x0)/Pci(0x19,0x0)/MAC(001122334455,0x0)";
  tree.Add("PciRoot(0x0)/Pci(0x19,0x0)");
  tree.Add(nic, {{EFI_LOAD_FILE_PROTOCOL_GUID, &loadFile}, {EFI_PXE_BASE_CODE_PROTOCOL_GUID, &pxe}});
  AddOption(1, nic);
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  EXPECT_EQ(Boot(1), EFI_SUCCESS);
  EXPECT_EQ(Started(), (std::vector<std::string>{"OsLoader", "OsLoader"}));
  // One stop for each of the two returns; a stop made only once would leave the base code running
  // after the second boot.
  EXPECT_EQ(gPxeStops, 2u);
  UINTN opens = 0;
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  ASSERT_EQ(platform.SystemTable()->BootServices->OpenProtocolInformation(
                tree.HandleAt(nic), &EFI_PXE_BASE_CODE_PROTOCOL_GUID, &entries, &opens),
            EFI_SUCCESS);
  // Zero open entries on the protocol after both boots mean that every open made along the way was
  // closed again.
  EXPECT_EQ(opens, 0u);
  // The entry array is allocated from pool by the call, and freeing it is up to the caller.
  platform.SystemTable()->BootServices->FreePool(entries);
}

// A path that begins with a class node that was not expanded: the legacy
// boot provider's stands for a legacy image in a volume (here refused for
// want of the image's name), any other provider's found nothing. Neither is
// offered to the UEFI loader, whatever the top bit of the node's type. A
// vendor node too short for a provider GUID is an ordinary device node.
TEST_F(UefiBoot, AnUnexpandedClassNodeIsNeverOfferedToTheUefiLoader) {
  struct Case {
    const char* what;
    UINT8 type;
    UINT16 length;
    const EFI_GUID* provider;
    EFI_STATUS expected;
    bool uefiAttempt;
  };
  const Case kCases[] = {
      {"a class node", MESSAGING_DEVICE_PATH, 36, &ATA_HDD_BOOT_OPTION_PROVIDER_GUID, EFI_UNSUPPORTED, false},
      {"a class node with the type's top bit set", MESSAGING_DEVICE_PATH | 0x80, 36,
       &ATA_HDD_BOOT_OPTION_PROVIDER_GUID, EFI_UNSUPPORTED, false},
      {"the legacy boot provider's node with the type's top bit set", MESSAGING_DEVICE_PATH | 0x80, 36,
       &LEGACY_BOOT_OPTION_PROVIDER_GUID, EFI_INVALID_PARAMETER, false},
      {"a vendor node too short for the provider GUID", MESSAGING_DEVICE_PATH, 30, nullptr, EFI_NOT_FOUND, true},
  };
  for (const Case& c : kCases) {
    emulator::BootDeviceAccess access;
    // Each round builds a new access object, so the lookup is repeated to reach the current one.
    LocateBootDeviceAccess();
    // Node layout: type, subtype, two length bytes, vendor GUID at 4 and provider GUID at 20. A
    // complete node takes 4 + 16 + 16 = 36 bytes; the short one, with 30, ends inside the provider
    // GUID.
    std::vector<UINT8> path(c.length, 0);
    path[0] = c.type;
    path[1] = MSG_VENDOR_DP;
    // The high length byte stays zero, which is enough for lengths below 256.
    path[2] = static_cast<UINT8>(c.length);
    std::memcpy(&path[4], &BOOT_OPTION_PROTOCOL_VENDOR_GUID, sizeof(EFI_GUID));
    // The short case passes null, and must: a 16-byte copy to offset 20 would run to byte 36 of a
    // 30-byte buffer.
    if (c.provider != nullptr) std::memcpy(&path[20], c.provider, sizeof(EFI_GUID));
    path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    EXPECT_EQ(BootDevicePath(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), 1, nullptr, 0),
              c.expected)
        << c.what;
    // One opening and closing of the boot devices is the trace a UEFI attempt leaves. An empty
    // list proves the path was turned away before the loader.
    const std::vector<std::string> uefiAttempt = {"mode on", "mode off"};
    EXPECT_EQ(access.Calls(), c.uefiAttempt ? uefiAttempt : std::vector<std::string>()) << c.what;
  }
  EXPECT_TRUE(Started().empty());
}

}  // namespace
