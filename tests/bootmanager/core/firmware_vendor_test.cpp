// The firmware vendor in the system table and the table header CRCs.
#include <gtest/gtest.h>

#include <cstring>

#include "bootmanager/core/bds_entry.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

// The reference CRC-32 of UEFI (IEEE 802.3, reflected), bit by bit.
UINT32 ReferenceCrc32(const void* data, size_t size) {
  UINT32 crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<const UINT8*>(data)[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// The CRC a table's header must carry: over its own HeaderSize bytes with
// the CRC field zero.
UINT32 ExpectedHeaderCrc(const EFI_TABLE_HEADER* header, size_t size) {
  std::vector<UINT8> copy(size);
  std::memcpy(copy.data(), header, size);
  std::memset(copy.data() + offsetof(EFI_TABLE_HEADER, CRC32), 0, sizeof(UINT32));
  return ReferenceCrc32(copy.data(), size);
}

TEST(PublishFirmwareVendor, PutsARuntimeCopyOfTheVendorAndTheRevisionIntoTheSystemTable) {
  bds_test::BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  const UINT64 mark = platform.Core().Memory().NextSequence();

  EXPECT_EQ(bootmanager::PublishFirmwareVendor(), EFI_SUCCESS);

  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  EXPECT_EQ(std::u16string(st->FirmwareVendor), u"Corvane Technologies Ltd.");
  EXPECT_EQ(st->FirmwareRevision, 0x12345678u);
  const auto allocations = platform.Core().Memory().LiveAllocations(mark);
  ASSERT_EQ(allocations.size(), 1u);
  EXPECT_EQ(allocations[0].address, st->FirmwareVendor);
  EXPECT_EQ(allocations[0].type, EfiRuntimeServicesData);
  EXPECT_EQ(allocations[0].size, 52u);
}

TEST(PublishFirmwareVendor, RecomputesEachTableCrcOverItsOwnHeaderSize) {
  bds_test::BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  DXE_SERVICES* dxe = platform.Core().DxeServices();
  EFI_TABLE_HEADER* headers[] = {&st->BootServices->Hdr, &dxe->Hdr, &st->RuntimeServices->Hdr, &st->Hdr};
  for (EFI_TABLE_HEADER* header : headers) header->CRC32 = 0xDEADBEEF;

  bootmanager::PublishFirmwareVendor();

  // Current firmware's DXE services table has SetMemorySpaceCapabilities.
  ASSERT_EQ(dxe->Hdr.HeaderSize, 0xA8u);
  const size_t sizes[] = {0x178, 0xA8, 0x88, 0x78};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(headers[i]->HeaderSize, sizes[i]);
    EXPECT_EQ(headers[i]->CRC32, ExpectedHeaderCrc(headers[i], headers[i]->HeaderSize)) << "table " << i;
  }
  // A CRC over the older, shorter layout would not verify on this firmware.
  EXPECT_NE(dxe->Hdr.CRC32, ExpectedHeaderCrc(&dxe->Hdr, 0xA0));
}

TEST(PublishFirmwareVendor, WithoutRuntimePoolKeepsThePlatformsVendor) {
  bds_test::BdsPlatform platform;
  ASSERT_EQ(platform.StartDriver(), EFI_SUCCESS);
  const CHAR16* before = platform.SystemTable()->FirmwareVendor;
  platform.Core().Memory().FailNthAllocation(1);

  EXPECT_EQ(bootmanager::PublishFirmwareVendor(), EFI_SUCCESS);

  EXPECT_EQ(platform.SystemTable()->FirmwareVendor, before);
  EXPECT_EQ(platform.SystemTable()->FirmwareRevision, 0x12345678u);
  EXPECT_EQ(platform.SystemTable()->Hdr.CRC32,
            ExpectedHeaderCrc(&platform.SystemTable()->Hdr, sizeof(EFI_SYSTEM_TABLE)));
}

}  // namespace
