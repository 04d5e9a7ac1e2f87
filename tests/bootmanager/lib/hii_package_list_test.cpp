/*
 * Checks the builder that joins length-prefixed packages into one HII package list in pool memory.
 * The list starts with a GUID and its total length, continues with the packages in argument order
 * and closes with an end package. Bad input or a failed allocation gives null.
 */
#include "lib/hii_package_list.h"

#include <gtest/gtest.h>

#include "lib/pool_memory.h"
#include "tests/bootmanager/lib/device_path_bytes.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

using test::Bytes;
using test::BytesOf;

constexpr EFI_GUID kListGuid = {0x328FC86F, 0x3C15, 0x49EE, {0xAF, 0xCE, 0x56, 0x56, 0xF1, 0x02, 0x32, 0x82}};

class HiiPackageList : public ::testing::Test {
 protected:
  test_support::TestPlatform platform;
};

TEST_F(HiiPackageList, PackagesFollowTheHeaderAndEndWithTheEndPackage) {
  // Each argument: a 32-bit length counting itself, then the package's bytes.
  const UINT8 strings[] = {10, 0, 0, 0, 6, 0, 0, 4, 0xAA, 0xBB};
  const UINT8 images[] = {9, 0, 0, 0, 5, 0, 0, 5, 0xCC};
  const UINT8 empty[] = {4, 0, 0, 0};
  VOID* list = BuildHiiPackageList(3, &kListGuid, strings, empty, images);
  ASSERT_NE(list, nullptr);
  // A 20-byte header, the packages without their 4-byte length prefixes (10 - 4, 4 - 4 and 9 - 4),
  // and the 4-byte end package: 35 bytes.
  const UINTN total = 20 + 6 + 0 + 5 + 4;
  ASSERT_EQ(platform.PoolSize(list), total);
  Bytes expected = BytesOf(&kListGuid, 16);
  for (UINT8 b : {static_cast<UINT8>(total), UINT8{0}, UINT8{0}, UINT8{0}, UINT8{6}, UINT8{0}, UINT8{0},
                  UINT8{4}, UINT8{0xAA}, UINT8{0xBB}, UINT8{5}, UINT8{0}, UINT8{0}, UINT8{5}, UINT8{0xCC},
                  UINT8{4}, UINT8{0}, UINT8{0}, UINT8{0xDF}})
    expected.push_back(b);
  EXPECT_EQ(BytesOf(list, total), expected);
  ReleasePool(list);

  VOID* none = BuildHiiPackageList(0, &kListGuid);
  ASSERT_NE(none, nullptr);
  // With no packages, the 20-byte header and the 4-byte end package remain.
  EXPECT_EQ(platform.PoolSize(none), 24u);
  ReleasePool(none);
}

TEST_F(HiiPackageList, RefusesPackagesThatCannotBeAndMissingPool) {
  const UINT8 tooShort[] = {3, 0, 0, 0};
  const UINT8 fine[] = {5, 0, 0, 0, 1};
  EXPECT_EQ(BuildHiiPackageList(1, &kListGuid, tooShort), nullptr) << "a length below its own 4 bytes";
  EXPECT_EQ(BuildHiiPackageList(2, &kListGuid, fine, static_cast<const VOID*>(nullptr)), nullptr);
  EXPECT_EQ(BuildHiiPackageList(1, nullptr, fine), nullptr);
  // The same arguments are otherwise acceptable, so null here comes from the failed allocation.
  platform.FailNthAllocation(1);
  EXPECT_EQ(BuildHiiPackageList(1, &kListGuid, fine), nullptr);
}

}  // namespace
}  // namespace bootmanager
