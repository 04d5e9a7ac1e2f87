/*
 * Exercises page allocation below one megabyte and the locking of the legacy region. Allocations
 * go through the ordinary boot services but return addresses that index straight into the emulated
 * bytes. Code under test writes those bytes directly, so a write to a locked block is found
 * afterwards, reported and undone. Locks are switched through the region protocol, and the calls
 * are recorded whether or not they succeed.
 */
#include "emulator/legacy/first_megabyte.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

class FirstMegabyteTest : public ::testing::Test {
 protected:
  // The address is both input and output: a ceiling or a fixed address goes in, the allocated one
  // comes out.
  EFI_STATUS Pages(EFI_ALLOCATE_TYPE type, UINTN count, EFI_PHYSICAL_ADDRESS* address) {
    return platform.BootServices()->AllocatePages(type, EfiBootServicesData, count, address);
  }
  // The granularity the protocol reports is dropped; the tests look at the block states instead.
  EFI_STATUS Change(RegionCallKind kind, UINT32 start, UINT32 length) {
    EFI_LEGACY_REGION_PROTOCOL* region = low.Protocol();
    UINT32 granularity = 0;
    return kind == RegionCallKind::UnLock ? region->UnLock(region, start, length, &granularity)
                                          : region->Lock(region, start, length, &granularity);
  }
  Platform platform;
  FirstMegabyte low;
};

TEST_F(FirstMegabyteTest, PagesBelowOneMegabyteComeFromItsPageRangeHighestFirst) {
  EFI_PHYSICAL_ADDRESS first = 0x9FFFF;
  ASSERT_EQ(Pages(AllocateMaxAddress, 2, &first), EFI_SUCCESS);
  // Two pages fill the top of the range, so they begin 0x2000 below its end, and the next single
  // page lands directly beneath them.
  EXPECT_EQ(first, kLowPagesEnd - 2 * EFI_PAGE_SIZE);
  EFI_PHYSICAL_ADDRESS second = 0x9FFFF;
  ASSERT_EQ(Pages(AllocateMaxAddress, 1, &second), EFI_SUCCESS);
  EXPECT_EQ(second, first - EFI_PAGE_SIZE);
  // The bytes are the first megabyte's, at the real-mode address.
  EXPECT_EQ(low.Bytes()[first], MemoryServices::kGarbage);

  EFI_PHYSICAL_ADDRESS fixed = 0x20000;
  EXPECT_EQ(Pages(AllocateAddress, 1, &fixed), EFI_SUCCESS);
  EXPECT_EQ(Pages(AllocateAddress, 1, &fixed), EFI_NOT_FOUND);  // taken
  EFI_PHYSICAL_ADDRESS below = 0x0FFFF;
  EXPECT_EQ(Pages(AllocateMaxAddress, 1, &below), EFI_NOT_FOUND);  // under the page range
  EFI_PHYSICAL_ADDRESS huge = 0x9FFFF;
  // 0x100 pages are 1 MiB, more than fits under the ceiling of 0x9FFFF.
  EXPECT_EQ(Pages(AllocateMaxAddress, 0x100, &huge), EFI_NOT_FOUND);

  EXPECT_EQ(platform.BootServices()->FreePages(first, 2), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS again = 0x9FFFF;
  ASSERT_EQ(Pages(AllocateMaxAddress, 1, &again), EFI_SUCCESS);
  // Freeing the two top pages makes the highest one available again, although lower pages are
  // still in use.
  EXPECT_EQ(again, kLowPagesEnd - EFI_PAGE_SIZE);
  EXPECT_TRUE(platform.Faults().Entries().empty());
}

TEST_F(FirstMegabyteTest, AWriteIntoALockedBlockIsReportedAndDoesNotStick) {
  EXPECT_TRUE(low.RegionLocked());
  low.Bytes()[0xF1000] = 0x11;
  low.Bytes()[0xF1001] = 0x22;
  // Two neighbouring bytes written before the check are merged into one entry of length 2.
  ASSERT_EQ(low.LockedWrites().size(), 1u);
  EXPECT_EQ(low.LockedWrites()[0].address, 0xF1000u);
  EXPECT_EQ(low.LockedWrites()[0].length, 2u);
  // The earlier content, zero, is back in place of 0x11.
  EXPECT_EQ(low.Bytes()[0xF1000], 0);
  EXPECT_EQ(platform.Faults().OfKind("legacy-region-locked-write").size(), 1u);

  // Unlocked, a write stands and survives the next lock.
  ASSERT_EQ(Change(RegionCallKind::UnLock, kLegacyRegionStart, kLegacyRegionLength), EFI_SUCCESS);
  EXPECT_FALSE(low.RegionLocked());
  low.Bytes()[0xF1000] = 0x33;
  ASSERT_EQ(Change(RegionCallKind::Lock, kLegacyRegionStart, kLegacyRegionLength), EFI_SUCCESS);
  EXPECT_EQ(low.Bytes()[0xF1000], 0x33);
  EXPECT_EQ(low.LockedWrites().size(), 1u);

  // The platform's own writes always stand.
  const UINT8 bytes[] = {1, 2, 3};
  low.Write(0xFE000, bytes);
  EXPECT_EQ(low.LockedWrites().size(), 1u);
  // The bytes 2 and 3 at 0xFE001 read as little-endian 0x0302.
  EXPECT_EQ(low.ReadU16(0xFE001), 0x0302);
}

TEST_F(FirstMegabyteTest, BlocksSwitchIn16KiBAndOutsideRangesAreRefused) {
  // Sixteen bytes at 0xE2000 unlock the whole 0x4000-byte block around them, 0xE0000 to 0xE3FFF.
  ASSERT_EQ(Change(RegionCallKind::UnLock, 0xE2000, 0x10), EFI_SUCCESS);
  EXPECT_FALSE(low.BlockLocked(0xE0000));
  EXPECT_FALSE(low.BlockLocked(0xE3FFF));
  EXPECT_TRUE(low.BlockLocked(0xE4000));
  EXPECT_EQ(Change(RegionCallKind::UnLock, 0xB0000, 0x1000), EFI_INVALID_PARAMETER);
  // This range starts inside the region but ends at 0x110000, past the first megabyte, and is
  // refused as a whole.
  EXPECT_EQ(Change(RegionCallKind::Lock, 0xF0000, 0x20000), EFI_INVALID_PARAMETER);
  low.lock_status = EFI_DEVICE_ERROR;
  EXPECT_EQ(Change(RegionCallKind::Lock, 0xE0000, 0x4000), EFI_DEVICE_ERROR);
  // A failed Lock changes nothing: the block unlocked at the start stays unlocked.
  EXPECT_FALSE(low.BlockLocked(0xE0000));
  // Two UnLock and two Lock calls were made, and the three that failed count too.
  EXPECT_EQ(low.RegionCalls().size(), 4u);
}

}  // namespace
}  // namespace emulator
