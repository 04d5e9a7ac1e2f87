/*
 * Creates vendor handles on an emulated platform and compares the device path on the first one
 * byte by byte. The path takes its unique part from the monotonic counter, so the test reads the
 * counter first and predicts the next value. The failure test makes the allocation fail, then the
 * protocol install, and expects no pool buffer to remain.
 */
#include "lib/vendor_handle.h"

#include <gtest/gtest.h>

#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "tests/bootmanager/lib/device_path_bytes.h"
#include "tests/support/test_platform.h"

namespace bootmanager {
namespace {

using test::Bytes;
using test::BytesOf;

TEST(CreateUniqueVendorHandle, EachCallGivesANewHandleWithItsOwnPath) {
  test_support::TestPlatform platform;
  UINT64 before = 0;
  gBS->GetNextMonotonicCount(&before);
  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(CreateUniqueVendorHandle(&first), EFI_SUCCESS);
  ASSERT_EQ(CreateUniqueVendorHandle(&second), EFI_SUCCESS);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);

  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      platform.Emulator().Handles().Interface(first, EFI_DEVICE_PATH_PROTOCOL_GUID));
  ASSERT_NE(path, nullptr);
  const UINT32 count = static_cast<UINT32>(before + 1);  // the count the first call took
  // Type 1, subtype 4 is a hardware vendor node. Its length of 36 is a 4-byte header, a 16-byte
  // GUID and 16 bytes of vendor data; the GUID's first three fields are little-endian.
  Bytes expected = {0x01, 0x04, 36,   0,    0x35, 0x17, 0x0B, 0x0F, 0xA0, 0x87,
                    0x93, 0x41, 0xB2, 0x66, 0x53, 0x8C, 0x38, 0xAF, 0x48, 0xCE};
  const Bytes countBytes = BytesOf(&count, 4);
  expected.insert(expected.end(), countBytes.begin(), countBytes.end());
  // Pads the 4 count bytes to 16 bytes of vendor data. With the 4-byte end node the path is 20 + 4
  // + 12 + 4 = 40 bytes.
  expected.insert(expected.end(), 12, 0);
  expected.insert(expected.end(), {0x7F, 0xFF, 4, 0});
  EXPECT_EQ(BytesOf(path, 40), expected) << "vendor data starts with the count's low 32 bits";
  auto* other = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      platform.Emulator().Handles().Interface(second, EFI_DEVICE_PATH_PROTOCOL_GUID));
  EXPECT_FALSE(DevicePathsEqual(path, other));
  // The paths belong to their handles for good; give them back for the leak check.
  gBS->UninstallProtocolInterface(first, &EFI_DEVICE_PATH_PROTOCOL_GUID, path);
  gBS->UninstallProtocolInterface(second, &EFI_DEVICE_PATH_PROTOCOL_GUID, other);
  // Released after the uninstall, because until then the handle's interface still points at this
  // memory.
  ReleasePool(path);
  ReleasePool(other);
}

TEST(CreateUniqueVendorHandle, FailuresLeaveNoPoolBehind) {
  test_support::TestPlatform platform;
  platform.FailNthAllocation(1);
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(CreateUniqueVendorHandle(&handle), EFI_OUT_OF_RESOURCES);
  // A handle that does not exist makes the install fail.
  int notAHandle = 0;
  handle = &notAHandle;
  EXPECT_EQ(CreateUniqueVendorHandle(&handle), EFI_INVALID_PARAMETER);
  // Covers the second call too: a path allocated before the refused install has to be released.
  EXPECT_EQ(platform.LivePoolBuffers(), 0u);
}

}  // namespace
}  // namespace bootmanager
