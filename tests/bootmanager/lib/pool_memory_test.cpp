/*
 * Checks the pool allocation helpers, the owning pool buffer and the basic memory and 64-bit
 * number routines. The pool tests use the platform's records of memory type, size and live
 * buffers, and its switch that makes allocations fail. The memory routines are compared with the
 * standard library or with fixed results, with overlapping, unaligned and empty ranges among the
 * cases.
 */
#include "lib/pool_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "lib/pool_buffer.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

class PoolMemory : public ::testing::Test {
 protected:
  test_support::TestPlatform platform;
};

TEST_F(PoolMemory, AllocationsHaveTheirTypeZeroingAndCopy) {
  const UINT8 source[5] = {1, 2, 3, 4, 5};
  auto* zeroed = static_cast<UINT8*>(AllocateZeroBootPool(64));
  auto* copy = static_cast<UINT8*>(AllocateCopyBootPool(sizeof(source), source));
  auto* runtime = static_cast<UINT8*>(AllocateCopyRuntimePool(sizeof(source), source));
  ASSERT_NE(zeroed, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(platform.PoolType(zeroed), EfiBootServicesData);
  EXPECT_EQ(platform.PoolType(copy), EfiBootServicesData);
  EXPECT_EQ(platform.PoolType(runtime), EfiRuntimeServicesData);
  EXPECT_EQ(std::vector<UINT8>(zeroed, zeroed + 64), std::vector<UINT8>(64, 0));
  EXPECT_EQ(std::memcmp(copy, source, sizeof(source)), 0);
  EXPECT_EQ(std::memcmp(runtime, source, sizeof(source)), 0);
  ReleasePool(zeroed);
  ReleasePool(copy);
  ReleasePool(runtime);
  // Releasing null must be harmless.
  ReleasePool(nullptr);
}

TEST_F(PoolMemory, FailedAllocationsGiveNull) {
  const UINT8 source[4] = {};
  platform.FailAllAllocations(true);
  EXPECT_EQ(AllocateBootPool(8), nullptr);
  EXPECT_EQ(AllocateZeroBootPool(8), nullptr);
  EXPECT_EQ(AllocateCopyBootPool(4, source), nullptr);
  EXPECT_EQ(AllocateCopyRuntimePool(4, source), nullptr);
  platform.FailAllAllocations(false);
  // Allocation works again at this point, so null can come only from the missing source.
  EXPECT_EQ(AllocateCopyBootPool(4, nullptr), nullptr) << "nothing to copy from";
}

TEST_F(PoolMemory, PoolBufferReleasesUnlessHandedOut) {
  VOID* kept = nullptr;
  {
    PoolBuffer<UINT8> dropped(AllocateBootPool(16));
    PoolBuffer<UINT8> handed(AllocateBootPool(16));
    PoolBuffer<UINT8> moved(AllocateBootPool(16));
    PoolBuffer<UINT8> target = static_cast<PoolBuffer<UINT8>&&>(moved);
    EXPECT_FALSE(moved);
    EXPECT_TRUE(target);
    target.Reset(AllocateBootPool(8));  // the first buffer goes back at once
    // Four buffers were allocated and a fifth replaced the one in target, which was released:
    // dropped, handed and the new target remain.
    EXPECT_EQ(platform.LivePoolBuffers(), 3u);
    // Release gives up ownership, so the end of the block frees the other two buffers and leaves
    // this one to the test.
    kept = handed.Release();
  }
  EXPECT_EQ(platform.LivePoolBuffers(), 1u);
  EXPECT_EQ(platform.PoolSize(kept), 16u);
  ReleasePool(kept);
}

TEST(MoveMemory, CopiesOverlappingRangesAsIfThroughATemporary) {
  struct Case {
    const char* what;
    size_t from, to, count;
  };
  // In the second case the source covers bytes 2 to 14 and the destination 5 to 17. Copying
  // forwards would overwrite byte 5 before it was read, so the copy has to run from the end.
  const Case kCases[] = {
      {"disjoint, whole words and a tail", 0, 20, 11},
      {"destination inside the source: copied from the end", 2, 5, 13},
      {"destination one byte past the source start", 0, 1, 16},
      {"destination before the source, overlapping within a word", 3, 1, 14},
      {"unaligned and shorter than a word", 7, 9, 3},
      {"nothing to copy", 4, 8, 0},
  };
  for (const Case& c : kCases) {
    std::vector<UINT8> bytes(40);
    // The bytes 1 to 40 all differ, so a misplaced one shows. The whole vector is compared, which
    // also catches writes outside the destination.
    std::iota(bytes.begin(), bytes.end(), 1);
    std::vector<UINT8> expected = bytes;
    std::memmove(expected.data() + c.to, expected.data() + c.from, c.count);
    MoveMemory(bytes.data() + c.to, bytes.data() + c.from, c.count);
    EXPECT_EQ(bytes, expected) << c.what;
  }
}

TEST(CompareMemory, GivesTheDifferenceOfTheFirstDifferingBytes) {
  alignas(8) UINT8 a[24] = {};
  alignas(8) UINT8 b[24] = {};
  EXPECT_EQ(CompareMemory(a, b, 24), 0);
  a[13] = 0x10;
  b[13] = 0x30;
  // On a little-endian machine byte 15 is the highest byte of the second 8-byte word, so comparing
  // whole words as numbers would let it decide wrongly.
  a[15] = 0xFF;  // a later, larger difference must not decide
  EXPECT_EQ(CompareMemory(a, b, 24), 0x10 - 0x30) << "aligned, 8 bytes at a time";
  EXPECT_EQ(CompareMemory(a + 1, b + 1, 20), 0x10 - 0x30) << "unaligned";
  EXPECT_EQ(CompareMemory(b, a, 16), 0x30 - 0x10);
  // Thirteen bytes end at index 12, just before the first difference.
  EXPECT_EQ(CompareMemory(a, b, 13), 0);
}

TEST(NumberHelpers, MultiplyShiftAndDivide) {
  EXPECT_EQ(MultiplyU64(0x100000000ULL, 3), 0x300000000ULL);
  EXPECT_EQ(ShiftRightU64(0x8000000000000000ULL, 63), 1u);
  // A C++ shift of a 64-bit value by 64 is undefined, so the helper has to handle this count
  // itself.
  EXPECT_EQ(ShiftRightU64(~UINT64{0}, 64), 0u);
  UINT64 remainder = 0;
  EXPECT_EQ(DivideU64(1000000007ULL, 1000, &remainder), 1000000u);
  EXPECT_EQ(remainder, 7u);
  EXPECT_EQ(DivideU64(10, 3, nullptr), 3u);
  // Division by zero does not trap: the quotient is 0 and the whole dividend becomes the
  // remainder.
  EXPECT_EQ(DivideU64(10, 0, &remainder), 0u);
  EXPECT_EQ(remainder, 10u);
}

TEST(FillMemory, FillsAndReturnsTheBuffer) {
  UINT8 bytes[6] = {1, 1, 1, 1, 1, 1};
  // The fill covers bytes 1 to 4; the bytes on either side keep their 1 and would show an overrun.
  EXPECT_EQ(FillMemory(bytes + 1, 0x5A, 4), bytes + 1);
  const UINT8 filled[6] = {1, 0x5A, 0x5A, 0x5A, 0x5A, 1};
  EXPECT_EQ(std::memcmp(bytes, filled, 6), 0);
  ZeroMemory(bytes, 2);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 0x5A);
  const EFI_GUID g1 = EFI_GLOBAL_VARIABLE_GUID;
  EFI_GUID g2 = g1;
  EXPECT_TRUE(GuidEquals(&g1, &g2));
  // Only the last byte changes, so the comparison must reach the end of the GUID.
  g2.Data4[7] ^= 1;
  EXPECT_FALSE(GuidEquals(&g1, &g2));
}

}  // namespace
}  // namespace bootmanager
