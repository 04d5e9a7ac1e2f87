// The BDS main sequence: what it schedules, reads, hooks and leaves behind,
// observed from hooks at the milestones it dispatches.
#include "bootmanager/core/bds_main_sequence.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bootmanager/core/bds_entry.h"
#include "bootmanager/devices/platform_boot_configuration.h"
#include "bootmanager/lib/device_path.h"
#include "bootmanager/tables/fv_file_lists.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/hooks/milestone_hook.h"
#include "emulator/runtime/variable_dump.h"
#include "protocols/consoles_ready.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using bds_test::BdsPlatform;
using bds_test::kNonVolatile;
using emulator::MilestoneHook;

// Ends the boot when the milestone is queried for the `occurrence`-th time.
void EndBootAt(MilestoneHook& hook, UINT32 milestone, int occurrence = 1) {
  // The handler keeps a reference to the hook, so the hook must live until the boot ends. It
  // recounts the recorded calls at each query, and the count includes the query being handled:
  // with occurrence 1 the first query gives seen = 1 and ends the boot.
  hook.OnQuery(milestone, [&hook, milestone, occurrence](std::span<UINT8>) {
    int seen = 0;
    for (const auto& call : hook.Calls())
      if (call.kind == emulator::MilestoneCallKind::Query && call.milestone == milestone) ++seen;
    if (seen == occurrence) emulator::EndBoot({.reason = emulator::BootEndReason::Limit, .details = "test"});
  });
}

// The text must be a valid device path, because the conversion result is dereferenced without a
// check.
std::vector<UINT8> PathBytes(std::u16string_view text) { return *emulator::TextToDevicePath(text); }

EFI_GUID FileGuid(const CHAR16* text) {
  const std::vector<UINT8> path = PathBytes(text);
  EFI_GUID guid;
  // The GUID of an FvFile node follows the 4-byte node header: type, subtype and a two-byte
  // length.
  std::memcpy(&guid, path.data() + 4, sizeof(guid));
  return guid;
}

// Joins the lists in the order given. Each list must end with a null pointer, which is where the
// inner loop stops.
std::vector<EFI_GUID> FilesOf(std::initializer_list<const CHAR16* const*> lists) {
  std::vector<EFI_GUID> files;
  for (const CHAR16* const* list : lists)
    for (size_t i = 0; list[i] != nullptr; ++i) files.push_back(FileGuid(list[i]));
  return files;
}

TEST(ScheduleFvFiles, SchedulesEachFvFileOfTheListFromTheDriversVolumeThenDispatchesOnce) {
  BdsPlatform platform;
  // The driver has to be started first: it sets up what ScheduleFvFiles works with, including the
  // volume the files are looked up in.
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  const CHAR16* const list[] = {
      u"FvFile(EA2EC402-2FD5-475f-922C-98EAE0376312)",
      u"PciRoot(0x0)/Pci(0x1F,0x2)",                                // not a firmware file
      u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)",  // becomes a file-path node
      u"FvFile(not-a-guid)",                                        // does not convert
      u"FvFile(29cf55f8-b675-4f5d-8f2f-b87a3ecfd063)",
      nullptr,
  };

  // Both marks are taken after the driver has started, so its own allocations and dispatches do
  // not count against the call under test.
  const UINT64 allocations = platform.Core().Memory().NextSequence();
  const UINT64 dispatches = platform.DispatchCalls();

  bootmanager::ScheduleFvFiles(list);

  // Entries 1, 2 and 3 are passed over without ending the walk, or entry 4 would be missing.
  // StartedFvFiles reports only files from the boot manager's own lists, so the two GUIDs used
  // here have to be among them.
  EXPECT_EQ(platform.StartedFvFiles(), (std::vector<EFI_GUID>{FileGuid(list[0]), FileGuid(list[4])}));
  EXPECT_EQ(platform.DispatchCalls(), dispatches + 1);
  // Every converted path is freed.
  EXPECT_EQ(platform.Core().Memory().LeakReport(allocations), "");
}

// "schedule <file>" and "run <file>" for the FvFile-list drivers, in order.
std::vector<std::string> ScheduleAndRunOrder(BdsPlatform& platform) {
  std::vector<std::string> order;
  constexpr std::string_view kScheduled = " scheduled";
  constexpr std::string_view kStart = "image-start: fv-file ";
  // LogOf gives lines of the form "kind: text". A scheduling line is "dispatch: ", the 36
  // characters of a GUID, then " scheduled"; other dispatch lines fail the suffix test. Image
  // starts without the "fv-file " name prefix, such as the boot manager itself, are left out as
  // well.
  for (const std::string& line : platform.LogOf({"dispatch", "image-start"})) {
    if (line.size() > kScheduled.size() && line.ends_with(kScheduled))
      order.push_back("schedule " + line.substr(std::string("dispatch: ").size(), 36));
    else if (line.starts_with(kStart))
      order.push_back("run " + line.substr(kStart.size(), 36));
  }
  return order;
}

// The first six values go into the SYSTEM_CONFIGURATION fields unchanged. An empty list means that
// only FvFileListA and FvFileListB are expected.
struct NetworkCase {
  const char* what;
  UINT8 stack, uefi, legacy, legacy_first, ipv4, ipv6;
  std::vector<const CHAR16* const*> lists;  // scheduled after FvFileListA and FvFileListB
};

// GoogleTest finds this by argument-dependent lookup and prints the description in place of the
// raw bytes of the case.
void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.what; }

class NetworkStack : public testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkStack, IsScheduledOnlyForUefiBootThatLegacyBootDoesNotPrecede) {
  const NetworkCase& c = GetParam();
  BdsPlatform platform;
  SYSTEM_CONFIGURATION config{};
  config.NetworkStack = c.stack;
  config.UefiBootEnabled = c.uefi;
  config.LegacyBootEnabled = c.legacy;
  config.LegacyFirst = c.legacy_first;
  config.NetworkIpv4 = c.ipv4;
  config.NetworkIpv6 = c.ipv6;
  // The configuration variable is stored before the driver starts, so that it is in place whenever
  // the boot code reads it.
  platform.SetSystemConfiguration(config);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  // The network lists are handled before the consoles are connected. Ending the boot here keeps
  // drivers scheduled later out of the log.
  EndBootAt(hook, MILESTONE_CONNECT_CONSOLES);

  platform.RunBdsEntry();

  // Every list is scheduled and then dispatched on its own, so its drivers
  // run before the next list is scheduled.
  std::vector<const CHAR16* const*> lists = {bootmanager::FvFileListA, bootmanager::FvFileListB};
  lists.insert(lists.end(), c.lists.begin(), c.lists.end());
  std::vector<std::string> expected;
  // All schedule lines of a list come before its first run line. For "IPv4 only" the order is
  // FvFileListA, FvFileListB, FvFileListIpv4 and FvFileListNetwork, each scheduled in full and
  // then run, which makes 4 dispatches.
  for (const CHAR16* const* list : lists) {
    for (const EFI_GUID& file : FilesOf({list})) expected.push_back("schedule " + emulator::GuidText(file));
    for (const EFI_GUID& file : FilesOf({list})) expected.push_back("run " + emulator::GuidText(file));
  }
  EXPECT_EQ(ScheduleAndRunOrder(platform), expected);
  EXPECT_EQ(platform.DispatchCalls(), lists.size());
}

// Legacy boot holds the network stack back only when it is both enabled and first; enabled alone
// does not. UefiBootEnabled has to be exactly 1, as the case with 2 shows. The tests are named by
// index because GoogleTest names cannot hold the spaces and punctuation of the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkStack,
    testing::Values(
        NetworkCase{"no network stack", 0, 1, 0, 0, 1, 1, {}},
        NetworkCase{
            "IPv6 and IPv4: IPv6, IPv4, then the common drivers",
            1,
            1,
            0,
            0,
            1,
            1,
            {bootmanager::FvFileListIpv6, bootmanager::FvFileListIpv4, bootmanager::FvFileListNetwork}},
        NetworkCase{
            "IPv4 only", 1, 1, 0, 0, 1, 0, {bootmanager::FvFileListIpv4, bootmanager::FvFileListNetwork}},
        NetworkCase{
            "neither protocol: the common drivers alone", 1, 1, 0, 0, 0, 0, {bootmanager::FvFileListNetwork}},
        NetworkCase{"legacy boot first: none", 1, 1, 1, 1, 1, 1, {}},
        NetworkCase{"legacy boot enabled but UEFI first",
                    1,
                    1,
                    1,
                    0,
                    0,
                    1,
                    {bootmanager::FvFileListIpv6, bootmanager::FvFileListNetwork}},
        NetworkCase{"UEFI boot off: none", 1, 0, 0, 0, 1, 1, {}},
        NetworkCase{"UEFI boot enabled with a value other than 1: none", 1, 2, 0, 0, 1, 1, {}}),
    [](const testing::TestParamInfo<NetworkCase>& info) { return "Case" + std::to_string(info.index); });

struct HotkeyPolicyCase {
  UINT32 boot_mode;
  UINT8 hotkeys_on_s4_resume;
  bool enabled;
};

// No platform is built: the inputs and the result are plain globals. The second case follows one
// that left the flag false, so it shows that the policy also switches hotkeys back on.
TEST(SetHotkeyPolicy, AnS4ResumeFollowsTheSettingEveryOtherBootHasHotkeys) {
  const HotkeyPolicyCase cases[] = {
      {BOOT_ON_S4_RESUME, 0, false},           {BOOT_ON_S4_RESUME, 1, true},
      {BOOT_WITH_FULL_CONFIGURATION, 0, true}, {BOOT_ASSUMING_NO_CONFIGURATION_CHANGES, 0, true},
      {BOOT_IN_RECOVERY_MODE, 0, true},
  };
  for (const auto& c : cases) {
    bootmanager::mBootMode = c.boot_mode;
    bootmanager::mSystemConfiguration.HotkeysOnS4Resume = c.hotkeys_on_s4_resume;
    bootmanager::SetHotkeyPolicy();
    EXPECT_EQ(bootmanager::mHotkeysEnabled, c.enabled) << "boot mode " << c.boot_mode;
  }
}

TEST(MsTaskBdsEntry, TakesTheExtendedInputOfTheConsoleInHandle) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* seen = nullptr;
  // Registered ahead of EndBootAt for the same milestone, so the pointer is read before the boot
  // ends.
  hook.OnQuery(MILESTONE_CONNECT_CONSOLES, [&](std::span<UINT8>) { seen = bootmanager::mConInEx; });
  EndBootAt(hook, MILESTONE_CONNECT_CONSOLES);

  platform.RunBdsEntry();

  // BdsPlatform puts the extended input protocol on the handle it names as ConsoleInHandle, so the
  // sequence should arrive at that same interface.
  EXPECT_EQ(seen, platform.ConInEx());
}

TEST(MsTaskBdsEntry, PublishesTheVendorAndDeletesCapsuleUpdateData) {
  BdsPlatform platform;
  const EFI_GUID capsule_vendor = {
      0x711C703F, 0xC285, 0x4B10, {0xA3, 0xB0, 0x36, 0xEC, 0xBD, 0x3C, 0x8B, 0xE2}};
  // Stored before the driver starts, so the variable is already there when the sequence comes to
  // delete it.
  platform.SetVariable(u"CapsuleUpdateData", capsule_vendor, kNonVolatile, std::vector<UINT8>{1, 2, 3});
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  EndBootAt(hook, MILESTONE_DISPLAY_HOT_KEY);

  platform.RunBdsEntry();

  // The vendor string is read from the system table after the boot has ended; the sequence
  // replaces the pointer in the table itself.
  EXPECT_EQ(std::u16string(platform.SystemTable()->FirmwareVendor), u"Corvane Technologies Ltd.");
  EXPECT_FALSE(platform.Variable(u"CapsuleUpdateData", capsule_vendor).has_value());
}

TEST(MsTaskBdsEntry, SignalsTheConsolesReadyOnceTheyAreConnected) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  // 99 is neither of the expected counts, so a milestone that is not reached fails the test.
  size_t at_consoles = 99, at_capsule = 99;
  hook.OnQuery(MILESTONE_CONNECT_CONSOLES, [&](std::span<UINT8>) {
    at_consoles = platform.Core().Handles().HandlesWith(CONSOLES_READY_PROTOCOL_GUID).size();
  });
  hook.OnQuery(MILESTONE_CAPSULE_FLASH_UPDATE, [&](std::span<UINT8>) {
    at_capsule = platform.Core().Handles().HandlesWith(CONSOLES_READY_PROTOCOL_GUID).size();
  });
  EndBootAt(hook, MILESTONE_CAPSULE_FLASH_UPDATE);

  platform.RunBdsEntry();

  // The protocol is absent while the consoles milestone is being queried and present by the
  // capsule milestone, so it is installed between the two and on a single handle.
  EXPECT_EQ(at_consoles, 0u);
  EXPECT_EQ(at_capsule, 1u);
}

// What the sequence holds at the milestones of an S4 resume and of a normal boot.
struct Observed {
  // Starting values that a skipped handler would leave in place. The tests expect
  // oprom_variable_left to be false and the timeout to be 0 or 5, so a boot that misses a
  // milestone does not pass by accident.
  bool hotkeys_enabled = true;
  std::vector<UINT8> oprom_paths;  // mOpromDevicePath's bytes at milestone 1
  bool oprom_variable_left = true;
  UINT16 timeout_at_connect_drivers = 0xFFFF;
};

// Boots a fresh platform up to the devices milestone and returns what the handlers saw. Without an
// oprom value, OpromDevicePath is not created.
Observed ObserveBoot(UINT32 boot_mode, UINT8 hotkeys_on_s4_resume, std::optional<std::vector<UINT8>> oprom) {
  BdsPlatform platform(boot_mode);
  SYSTEM_CONFIGURATION config{};
  config.UefiBootEnabled = 1;
  config.HotkeysOnS4Resume = hotkeys_on_s4_resume;
  platform.SetSystemConfiguration(config);
  // The timeout is a little-endian UINT16, so the bytes 5, 0 mean 5.
  platform.SetGlobalVariable(u"Timeout", kNonVolatile, std::vector<UINT8>{5, 0});
  if (oprom) platform.SetGlobalVariable(u"OpromDevicePath", kNonVolatile, *oprom);
  EXPECT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  Observed observed;
  hook.OnQuery(MILESTONE_CONNECT_CONSOLES, [&](std::span<UINT8>) {
    observed.hotkeys_enabled = bootmanager::mHotkeysEnabled;
    // The bytes are copied out because the path lies in memory of the platform, which is gone when
    // this function returns. A null pointer leaves the vector empty.
    const auto* path = reinterpret_cast<const UINT8*>(bootmanager::mOpromDevicePath);
    if (path != nullptr)
      observed.oprom_paths.assign(path, path + bootmanager::DevicePathSize(bootmanager::mOpromDevicePath));
    observed.oprom_variable_left = platform.GlobalVariable(u"OpromDevicePath").has_value();
  });
  hook.OnQuery(MILESTONE_CONNECT_DRIVERS,
               [&](std::span<UINT8>) { observed.timeout_at_connect_drivers = bootmanager::mTimeout; });
  // This milestone comes after the two observed above, so both handlers have run by the time the
  // boot ends.
  EndBootAt(hook, MILESTONE_CONNECT_DEVICES);
  platform.RunBdsEntry();
  return observed;
}

TEST(MsTaskBdsEntry, AnS4ResumeReadsTheSavedOptionRomPathsDeletesThemAndSkipsTheHotkeyWindow) {
  // Two paths joined by a comma form one multi-instance device path. The comparison below covers
  // every byte, so the second instance must survive the read too.
  const std::vector<UINT8> paths = PathBytes(u"PciRoot(0x0)/Pci(0x1F,0x2),PciRoot(0x0)/Pci(0x19,0x0)");
  const Observed s4 = ObserveBoot(BOOT_ON_S4_RESUME, 0, paths);
  EXPECT_FALSE(s4.hotkeys_enabled);
  EXPECT_EQ(s4.oprom_paths, paths);
  EXPECT_FALSE(s4.oprom_variable_left);
  // The Timeout variable still holds 5; with hotkeys disabled the sequence works with 0 instead.
  EXPECT_EQ(s4.timeout_at_connect_drivers, 0);
}

// The saved paths matter only to an S4 resume. On a full boot the variable is still removed, so it
// cannot be taken up by a later resume.
TEST(MsTaskBdsEntry, AnotherBootDeletesTheSavedOptionRomPathsUnread) {
  const Observed normal =
      ObserveBoot(BOOT_WITH_FULL_CONFIGURATION, 0, PathBytes(u"PciRoot(0x0)/Pci(0x1F,0x2)"));
  EXPECT_TRUE(normal.hotkeys_enabled);
  EXPECT_TRUE(normal.oprom_paths.empty());
  EXPECT_FALSE(normal.oprom_variable_left);
  EXPECT_EQ(normal.timeout_at_connect_drivers, 5);
}

TEST(MsTaskBdsEntry, SavedOptionRomPathsThatAreNotAWholePathAreNotUsed) {
  // A node that claims more bytes than the value holds.
  const Observed s4 =
      ObserveBoot(BOOT_ON_S4_RESUME, 1, std::vector<UINT8>{0x01, 0x01, 0x40, 0x00, 0x00, 0x1F});
  // The setting is 1 this time, so the S4 resume keeps its hotkeys. The variable is deleted even
  // though its content was refused.
  EXPECT_TRUE(s4.hotkeys_enabled);
  EXPECT_TRUE(s4.oprom_paths.empty());
  EXPECT_FALSE(s4.oprom_variable_left);
}

}  // namespace

namespace {

// Pool running out just as the BDS phase starts: the dispatcher cannot take
// its snapshot of the hooks for milestone 0, so no hook hears of it, but the
// main sequence still runs and reaches the consoles.
TEST(BdsEntry, RunsTheMainSequenceWhenMilestoneZeroCannotTakeItsHookSnapshot) {
  BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  MilestoneHook hook;
  EndBootAt(hook, MILESTONE_CONNECT_CONSOLES);
  // The first allocation of Entry is the handle buffer, the second the snapshot.
  platform.Core().Memory().FailNthAllocation(2);

  const emulator::BootEnd end = platform.RunBdsEntry();

  // Limit is the reason EndBootAt gives, so it shows that the boot got as far as the consoles and
  // did not stop at the failed allocation.
  EXPECT_EQ(end.reason, emulator::BootEndReason::Limit) << end.details;
  const std::vector<UINT32> queried = hook.MilestonesOf(emulator::MilestoneCallKind::Query);
  // The list must hold something before front() may be called on it.
  ASSERT_FALSE(queried.empty());
  EXPECT_EQ(queried.front(), MILESTONE_CONNECT_CONSOLES) << "milestone 0 ran without its hooks";
}

}  // namespace
