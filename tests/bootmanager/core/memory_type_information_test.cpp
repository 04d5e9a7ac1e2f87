// The ready-to-boot update of the memory-type statistics.
#include <gtest/gtest.h>

#include <cstring>

#include "bootmanager/core/bds_entry.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using Bins = std::vector<EFI_MEMORY_TYPE_INFORMATION>;
// Checks how UpdateMemoryTypeInformation compares the pages this boot used with the bins of the
// previous boot, enlarges the outgrown ones and, when the result is not yet stored, writes it to a
// variable and resets. Each test hands one or both lists to BdsPlatform, starts the driver and
// triggers the update inside Run, which reports a reset or a normal return as a BootEnd. The
// outcome is then read back from the previous list, the variables and the log.
constexpr UINT32 kEnd = EfiMaxMemoryType;

// Gives the bins the raw form in which a variable holds them, so the two can be compared byte for
// byte. An entry is two UINT32, 8 bytes, so one bin plus its end mark makes 16.
std::vector<UINT8> BytesOf(const Bins& bins) {
  std::vector<UINT8> bytes(bins.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
  std::memcpy(bytes.data(), bins.data(), bytes.size());
  return bytes;
}

struct MemoryCase {
  const char* what;
  Bins previous;
  // The pages this boot used. Entries are matched with the previous list by type, not by position.
  Bins current;
  Bins expected;  // the previous bins afterwards
  // No variable exists before these cases run, so this is true exactly where expected differs from
  // previous.
  bool reset;     // stored and restarted
};

// GoogleTest prints the parameter through this overload, so a failure shows the description; the
// generated test name holds only the index.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.what; }

class MemoryTypeUpdate : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryTypeUpdate, GrowsOutgrownBinsStoresThemAndResets) {
  const MemoryCase& c = GetParam();
  bds_test::BdsPlatform platform;
  platform.SetPreviousMemoryTypes(c.previous);
  platform.SetCurrentMemoryTypes(c.current);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  // A reset ends the boot inside the update, so nothing placed after the call in the lambda would
  // run in that case. Run turns both outcomes into a value that can be checked.
  const emulator::BootEnd end =
      platform.Run([] { bootmanager::UpdateMemoryTypeInformation(nullptr, nullptr); });

  // The previous list itself is changed, so it is read back from the platform, also in the cases
  // where nothing may be stored.
  EXPECT_EQ(BytesOf(platform.PreviousMemoryTypes()), BytesOf(c.expected));
  const auto stored = platform.Variable(u"MemoryTypeInformation", EFI_MEMORY_TYPE_INFORMATION_GUID);
  if (c.reset) {
    EXPECT_EQ(end.reason, emulator::BootEndReason::Reset);
    EXPECT_EQ(end.reset_type, EfiResetCold);
    // A missing variable compares unequal to any byte vector, so this also checks that the
    // variable exists before its attributes are read below.
    EXPECT_EQ(stored, BytesOf(c.expected));
    EXPECT_EQ(
        platform.Variables().Find(u"MemoryTypeInformation", EFI_MEMORY_TYPE_INFORMATION_GUID)->attributes,
        bds_test::kNonVolatile);
  } else {
    EXPECT_EQ(end.reason, emulator::BootEndReason::Returned);
    EXPECT_FALSE(stored.has_value());
  }
}

// An outgrown bin becomes this boot's use plus a quarter of it, and at least 4 pages: 20 + 5 = 25,
// 40 + 10 = 50, and 2 + 0 is raised to 4. Entries behind an end mark must not take part: in the
// first case with mark 14, EfiBootServicesData stays at 3 although this boot used 50. In the last
// case the bin is second in one list and first in the other, and still grows from 10 to 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryTypeUpdate,
    testing::Values(MemoryCase{"a bin that doubled grows by a quarter of this boot's use",
                               {{EfiBootServicesData, 10}, {kEnd, 0}},
                               {{EfiBootServicesData, 20}, {kEnd, 0}},
                               {{EfiBootServicesData, 25}, {kEnd, 0}},
                               true},
                    MemoryCase{"a bin this boot used less of keeps its size",
                               {{EfiBootServicesData, 10}, {kEnd, 0}},
                               {{EfiBootServicesData, 5}, {kEnd, 0}},
                               {{EfiBootServicesData, 10}, {kEnd, 0}},
                               false},
                    MemoryCase{"a bin used exactly as before keeps its size",
                               {{EfiRuntimeServicesData, 10}, {kEnd, 0}},
                               {{EfiRuntimeServicesData, 10}, {kEnd, 0}},
                               {{EfiRuntimeServicesData, 10}, {kEnd, 0}},
                               false},
                    MemoryCase{"an empty bin that got 2 pages gets the minimum of 4",
                               {{EfiACPIMemoryNVS, 0}, {kEnd, 0}},
                               {{EfiACPIMemoryNVS, 2}, {kEnd, 0}},
                               {{EfiACPIMemoryNVS, 4}, {kEnd, 0}},
                               true},
                    MemoryCase{"a type only the previous boot had is left alone",
                               {{EfiBootServicesCode, 10}, {EfiACPIReclaimMemory, 7}, {kEnd, 0}},
                               {{EfiBootServicesCode, 20}, {kEnd, 0}},
                               {{EfiBootServicesCode, 25}, {EfiACPIReclaimMemory, 7}, {kEnd, 0}},
                               true},
                    MemoryCase{"the older end mark 14 ends the previous list too: what follows it is not a bin",
                               {{EfiRuntimeServicesData, 10}, {EfiPersistentMemory, 0}, {EfiBootServicesData, 3}},
                               {{EfiRuntimeServicesData, 20}, {EfiBootServicesData, 50}, {kEnd, 0}},
                               {{EfiRuntimeServicesData, 25}, {EfiPersistentMemory, 0}, {EfiBootServicesData, 3}},
                               true},
                    MemoryCase{"the older end mark 14 ends the current list too",
                               {{EfiBootServicesData, 10}, {kEnd, 0}},
                               {{EfiPersistentMemory, 0}, {EfiBootServicesData, 50}},
                               {{EfiBootServicesData, 10}, {kEnd, 0}},
                               false},
                    MemoryCase{"previous statistics that start with the terminator",
                               {{kEnd, 0}, {EfiBootServicesData, 1}},
                               {{EfiBootServicesData, 50}, {kEnd, 0}},
                               {{kEnd, 0}, {EfiBootServicesData, 1}},
                               false},
                    MemoryCase{"previous statistics without terminator end with the HOB",
                               {{EfiBootServicesData, 10}, {EfiRuntimeServicesCode, 10}},
                               {{EfiRuntimeServicesCode, 40}, {kEnd, 0}},
                               {{EfiBootServicesData, 10}, {EfiRuntimeServicesCode, 50}},
                               true}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return "Case" + std::to_string(info.index); });

TEST(MemoryTypeInformation, KeepsTheOldValueAsBackupBeforeStoringTheNewOne) {
  bds_test::BdsPlatform platform;
  platform.SetPreviousMemoryTypes({{EfiBootServicesData, 10}, {kEnd, 0}});
  platform.SetCurrentMemoryTypes({{EfiBootServicesData, 100}, {kEnd, 0}});
  // Five bytes are not a whole number of 8-byte entries, so the backup can match only if the old
  // value is copied as it is, without being read as bins.
  const std::vector<UINT8> old = {1, 2, 3, 4, 5};
  platform.SetVariable(u"MemoryTypeInformation", EFI_MEMORY_TYPE_INFORMATION_GUID, bds_test::kNonVolatile,
                       old);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  // Taken after the setup has written the variable, so the comparison covers only what the update
  // logs.
  const size_t mark = platform.LogMark();

  platform.Run([] { bootmanager::UpdateMemoryTypeInformation(nullptr, nullptr); });

  EXPECT_EQ(platform.Variable(u"MemoryTypeInformationBackup", EFI_MEMORY_TYPE_INFORMATION_GUID), old);
  EXPECT_EQ(platform.Variable(u"MemoryTypeInformation", EFI_MEMORY_TYPE_INFORMATION_GUID),
            BytesOf({{EfiBootServicesData, 125}, {kEnd, 0}}));
  // The backup has to come first, because the second write replaces the only copy of the old
  // value. The reset has to come last, because nothing after it would run.
  const std::vector<std::string> order = {"variable: set MemoryTypeInformationBackup size 5",
                                          "variable: set MemoryTypeInformation size 16",
                                          "boot-end: reset: ResetSystem"};
  EXPECT_EQ(platform.LogOf({"variable", "boot-end"}, mark), order);
}

// OVMF starts every boot from its own default bins, whatever was stored:
// once the grown bins are stored, growing them again must not reset.
TEST(MemoryTypeInformation, DoesNotResetWhenTheGrownBinsAreTheStoredOnes) {
  bds_test::BdsPlatform platform;
  platform.SetPreviousMemoryTypes({{EfiRuntimeServicesData, 0x100}, {kEnd, 0}});
  // 0x19A is 410 pages; a quarter, rounded down, is 102, and the sum of 512 is 0x200. That is
  // exactly the stored size, although the previous list still says 0x100. A decision based on the
  // previous list alone would reset on every boot.
  platform.SetCurrentMemoryTypes({{EfiRuntimeServicesData, 0x19A}, {kEnd, 0}});
  const std::vector<UINT8> stored = BytesOf({{EfiRuntimeServicesData, 0x200}, {kEnd, 0}});
  platform.SetVariable(u"MemoryTypeInformation", EFI_MEMORY_TYPE_INFORMATION_GUID, bds_test::kNonVolatile,
                       stored);
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);

  EXPECT_EQ(platform.Run([] { bootmanager::UpdateMemoryTypeInformation(nullptr, nullptr); }).reason,
            emulator::BootEndReason::Returned);
  EXPECT_EQ(platform.Variable(u"MemoryTypeInformation", EFI_MEMORY_TYPE_INFORMATION_GUID), stored);
  // With nothing new to store, the backup must not be written either.
  EXPECT_FALSE(platform.Variable(u"MemoryTypeInformationBackup", EFI_MEMORY_TYPE_INFORMATION_GUID).has_value());
}

// Runs with only the previous list, then with only the current one. Each half has its own scope,
// so the second starts with a fresh platform and the first one is already gone.
TEST(MemoryTypeInformation, DoesNothingWithoutEitherStatistics) {
  {
    bds_test::BdsPlatform platform;
    platform.SetPreviousMemoryTypes({{EfiBootServicesData, 10}, {kEnd, 0}});
    ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
    EXPECT_EQ(platform.Run([] { bootmanager::UpdateMemoryTypeInformation(nullptr, nullptr); }).reason,
              emulator::BootEndReason::Returned);
  }
  {
    bds_test::BdsPlatform platform;
    platform.SetCurrentMemoryTypes({{EfiBootServicesData, 10}, {kEnd, 0}});
    ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
    EXPECT_EQ(platform.Run([] { bootmanager::UpdateMemoryTypeInformation(nullptr, nullptr); }).reason,
              emulator::BootEndReason::Returned);
  }
}

TEST(MemoryTypeInformation, RunsWhenTheReadyToBootGroupIsSignalled) {
  bds_test::BdsPlatform platform;
  platform.SetPreviousMemoryTypes({{EfiBootServicesData, 10}, {kEnd, 0}});
  platform.SetCurrentMemoryTypes({{EfiBootServicesData, 20}, {kEnd, 0}});
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  bootmanager::RegisterMemoryTypeInformationUpdate();

  // The update is reached only through the event group here, so the handler must be registered
  // before the signal. Its reset passes through the signalling code and ends Run: 20 pages against
  // 10 give 25.
  const emulator::BootEnd end =
      platform.Run([&] { platform.Core().Events().SignalGroup(EFI_EVENT_GROUP_READY_TO_BOOT); });

  EXPECT_EQ(end.reason, emulator::BootEndReason::Reset);
  EXPECT_EQ(BytesOf(platform.PreviousMemoryTypes()), BytesOf({{EfiBootServicesData, 25}, {kEnd, 0}}));
}

}  // namespace
