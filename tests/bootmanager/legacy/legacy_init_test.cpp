/*
 * Tests LegacyInit against the CSM model: the one far call into the legacy BIOS, the SMM function
 * table built before it, and the locking of the legacy region around the work. A test sets up the
 * model, installs it, runs LegacyInit and then reads what the model recorded. Success sets
 * mLegacyInitDone, which is expected to stay clear when the entry was not reached, so that a later
 * dispatch can try again. Whatever the outcome, the region has to end up locked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/milestone_dispatcher.h"
#include "legacy/legacy_bios.h"
#include "legacy/legacy_region.h"
#include "protocols/milestone_task.h"
#include "tests/bootmanager/legacy/legacy_fixture.h"

namespace {

using namespace bootmanager;
using legacy_test::LegacyFixture;
using legacy_test::Settings;

class LegacyInitTest : public LegacyFixture {
 protected:
  void ExpectRegionLockedAndUntouched() {
    EXPECT_TRUE(csm.Low().RegionLocked());
    EXPECT_TRUE(csm.Low().LockedWrites().empty());
  }
};

TEST_F(LegacyInitTest, CallsTheEntryOnceWithTheBootTableInEsBxAndLocksTheRegionAgain) {
  csm.Install();
  ASSERT_EQ(LegacyInit(nullptr, 0), EFI_SUCCESS);
  // The second run must succeed without another far call, which is why one call is expected below.
  ASSERT_EQ(LegacyInit(nullptr, 0), EFI_SUCCESS);

  ASSERT_EQ(csm.FarCalls().size(), 1u);
  const emulator::FarCall& call = csm.FarCalls()[0];
  EXPECT_EQ(call.segment, emulator::kEntrySegment);
  EXPECT_EQ(call.offset, emulator::kEntryOffset);
  EXPECT_TRUE(call.stack.empty());
  EXPECT_EQ(call.registers.X.AX, 0x0020);
  EXPECT_EQ(call.registers.E.EBX, emulator::kBootTableAddress);
  // The same address has to be readable both ways, as a flat value in EBX and as ES:BX. BX is the
  // low half of EBX, so ES supplies the rest: 0x12340 would need BX 0x2340 and ES 0x1000.
  EXPECT_EQ(call.registers.X.ES * 16u + call.registers.X.BX, emulator::kBootTableAddress);
  EXPECT_EQ(call.registers.E.ECX, 0u);
  EXPECT_EQ(call.registers.X.DS, 0);

  ASSERT_EQ(csm.SmmInitCalls().size(), 1u);
  EXPECT_EQ(csm.SmmInitCalls()[0], csm.BootTable());
  // Unlocked for the SMM table pointer, locked again, both on the whole region.
  const auto& calls = csm.Low().RegionCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, emulator::RegionCallKind::UnLock);
  EXPECT_EQ(calls[1].kind, emulator::RegionCallKind::Lock);
  for (const auto& c : calls) {
    EXPECT_EQ(c.start, 0xE0000u);
    EXPECT_EQ(c.length, 0x20000u);
  }
  ExpectRegionLockedAndUntouched();
  EXPECT_TRUE(mLegacyInitDone);
}

TEST_F(LegacyInitTest, WithLegacyBootOffTheMilestoneIsUnsupportedAndNothingLegacyIsLocated) {
  const Settings kOff[] = {
      {.system_variable = false},
      {.legacy_boot = 0},
      {.legacy_boot = 1, .disable_legacy_boot = 1},
  };
  // The CSM is present, so EFI_UNSUPPORTED can come only from the settings; missing protocols give
  // EFI_NOT_FOUND in the failure cases below.
  csm.Install();
  for (const Settings& settings : kOff) {
    SCOPED_TRACE(testing::Message() << "System " << settings.system_variable << " legacy "
                                    << int(settings.legacy_boot) << " disable " << int(settings.disable_legacy_boot));
    Configure(settings);
    EXPECT_EQ(DispatchMilestone(MILESTONE_LEGACY_INIT, LegacyInit, nullptr, 0), EFI_UNSUPPORTED);
    EXPECT_EQ(mLegacyBios, nullptr);
    EXPECT_EQ(mLegacyRegion, nullptr);
    EXPECT_TRUE(csm.FarCalls().empty());
    EXPECT_TRUE(csm.Low().RegionCalls().empty());
  }
}

struct SmmCase {
  const char* what;
  std::vector<UINT8> answered;  // function indexes the board implements
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from LegacyFixture.
class SmmTableTest : public LegacyInitTest, public testing::WithParamInterface<SmmCase> {};

TEST_P(SmmTableTest, ListsTheAnsweredFunctionsInOrderWithThePortAndTheDataByte) {
  for (UINT8 index : GetParam().answered) csm.SetSmmFunction(index, 0x1200 + index);
  csm.SetSmmPort(0xB2);
  csm.Install();
  ASSERT_EQ(LegacyInit(nullptr, 0), EFI_SUCCESS);

  // A 16-bit count, low byte first, then six bytes for each function. For functions 1 and 4 that
  // is 2, 0, then 0, 0, 1, 0, 0xB2, 1 and 0, 0, 4, 0, 0xB2, 4.
  std::vector<UINT8> expected = {static_cast<UINT8>(GetParam().answered.size()), 0};
  for (UINT8 index : GetParam().answered) {
    // Attributes 0, the function number with the owner bit clear, port, data.
    const std::vector<UINT8> entry = {0, 0, index, 0, 0xB2, index};
    expected.insert(expected.end(), entry.begin(), entry.end());
  }
  EXPECT_EQ(csm.SmmTable(), expected);
  // The table's address went into the boot table, which stays below 4 GiB.
  EXPECT_NE(csm.Low().ReadU32(emulator::kBootTableAddress + emulator::kSmmTableFieldOffset), 0u);
  // Fourteen queries whatever the number of answers: a function the board lacks is skipped and
  // does not end the search.
  EXPECT_EQ(csm.SmmInfoCalls(), 14u);
  ExpectRegionLockedAndUntouched();
}

INSTANTIATE_TEST_SUITE_P(Functions, SmmTableTest,
                         testing::Values(SmmCase{"the_2nd_and_5th", {1, 4}}, SmmCase{"none", {}},
                                         SmmCase{"all_fourteen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}),
                         [](const auto& info) { return std::string(info.param.what); });

struct FailureCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* what;
  void (*arrange)(LegacyFixture& f, emulator::CsmModel& csm);
  emulator::CsmParts parts;
  EFI_STATUS expected;
  bool entry_called;
};

void NoArrangement(LegacyFixture&, emulator::CsmModel&) {}

const FailureCase kFailures[] = {
    {"unlock_refused", [](LegacyFixture&, emulator::CsmModel& csm) { csm.Low().unlock_status = EFI_ACCESS_DENIED; },
     {}, EFI_ACCESS_DENIED, false},
    {"no_pages_for_the_SMM_table",
     [](LegacyFixture&, emulator::CsmModel&) { emulator::Platform::Current().Memory().FailAllocationsFrom(1); }, {},
     EFI_OUT_OF_RESOURCES, false},
    {"boot_table_outside_the_legacy_region",
     [](LegacyFixture&, emulator::CsmModel& csm) {
       // 0x90000 lies below the region's start at 0xE0000.
       const UINT64 base = 0x90000;
       std::memcpy(reinterpret_cast<UINT8*>(csm.LegacyBios()) + emulator::kPrivateImageBaseOffset, &base, 8);
     },
     {}, EFI_NOT_FOUND, false},
    {"no_legacy_region", NoArrangement, {.legacy_region = false}, EFI_NOT_FOUND, false},
    {"no_legacy_BIOS_platform", NoArrangement, {.platform = false}, EFI_NOT_FOUND, false},
    {"SmmInit_fails", [](LegacyFixture&, emulator::CsmModel& csm) { csm.smm_init_status = EFI_DEVICE_ERROR; }, {},
     EFI_SUCCESS, true},
    {"no_SMM_information", NoArrangement, {.smm_info = false}, EFI_SUCCESS, true},
};

class LegacyInitFailureTest : public LegacyInitTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(LegacyInitFailureTest, LeavesTheRegionLockedAndUntouched) {
  const FailureCase& c = GetParam();
  csm.Install(c.parts);
  // Install decides which protocols exist; arrange then makes one step of the installed model
  // fail.
  c.arrange(*this, csm);
  EXPECT_EQ(LegacyInit(nullptr, 0), c.expected);
  // Allocation has to work again before the retry below, which needs pages for the SMM table.
  emulator::Platform::Current().Memory().StopFailingAllocations();
  EXPECT_EQ(csm.FarCalls().size(), c.entry_called ? 1u : 0u);
  EXPECT_EQ(mLegacyInitDone, c.entry_called);
  ExpectRegionLockedAndUntouched();
  // Leaves the refused unlock and the failed allocation, the two causes that are gone by the
  // second call. The EFI_NOT_FOUND cases would fail again in the same way.
  if (!c.entry_called && c.parts.legacy_region && c.parts.platform && c.expected != EFI_NOT_FOUND) {
    // A refused step is tried again by the next dispatch.
    csm.Low().unlock_status = EFI_SUCCESS;
    EXPECT_EQ(LegacyInit(nullptr, 0), EFI_SUCCESS);
    EXPECT_EQ(csm.FarCalls().size(), 1u);
    ExpectRegionLockedAndUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, LegacyInitFailureTest, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
