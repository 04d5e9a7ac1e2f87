/*
 * Logs records in the emulated data hub and reads them back, first as a driver does through the
 * protocol and then as descriptive text. The walk through the records is driven by a counter that
 * the caller keeps and the hub moves on. Both tests create a Platform before the hub, and the
 * protocol is installed only in the test that goes through it.
 */
#include "emulator/services/data_hub.h"

#include <gtest/gtest.h>

#include "emulator/core/platform.h"
#include "emulator/services/data_hub_text.h"

namespace emulator {
namespace {

constexpr EFI_GUID kProducer = {0xAAAA0000, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

TEST(DataHub, KeepsEveryRecordAndWalksThem) {
  Platform platform;
  DataHub hub;
  ASSERT_EQ(hub.Install(), EFI_SUCCESS);
  EFI_DATA_HUB_PROTOCOL* p = hub.Protocol();
  UINT8 body[] = {1, 2, 3};
  EXPECT_EQ(p->LogData(p, &EFI_MISC_SUBCLASS_GUID, &kProducer, EFI_DATA_RECORD_CLASS_DATA, body, 3), EFI_SUCCESS);
  EXPECT_EQ(p->LogData(p, &EFI_MISC_SUBCLASS_GUID, &kProducer, EFI_DATA_RECORD_CLASS_DEBUG, body, 2), EFI_SUCCESS);
  // A missing record GUID is refused and leaves no record behind: the walk below ends after two.
  EXPECT_EQ(p->LogData(p, nullptr, &kProducer, EFI_DATA_RECORD_CLASS_DATA, body, 2), EFI_INVALID_PARAMETER);

  // Zero asks for the first record, and each call sets count to what the next call needs. It is
  // zero again after the last record, so a loop must stop there or it would start over.
  UINT64 count = 0;
  EFI_DATA_RECORD_HEADER* record = nullptr;
  ASSERT_EQ(p->GetNextRecord(p, &count, nullptr, &record), EFI_SUCCESS);
  // RecordSize covers the header and the three body bytes.
  EXPECT_EQ(record->RecordSize, sizeof(EFI_DATA_RECORD_HEADER) + 3);
  EXPECT_EQ(record->Version, EFI_DATA_RECORD_HEADER_VERSION);
  EXPECT_NE(count, 0u);
  ASSERT_EQ(p->GetNextRecord(p, &count, nullptr, &record), EFI_SUCCESS);
  EXPECT_EQ(record->DataRecordClass, EFI_DATA_RECORD_CLASS_DEBUG);
  EXPECT_EQ(count, 0u) << "the last record";
}

TEST(DataHub, DecodesMiscRecords) {
  Platform platform;
  DataHub hub;
  // An on-board device record: description id 80, status, the path Pci(0x2,0x0)/End.
  const UINT8 record[] = {0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x08, 0x00,
                          0x00, 0x00, 0x50, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x02,
                          0x7F, 0xFF, 0x04, 0x00};
  // LogData is called on the hub itself, so the record is kept although Install was not called.
  ASSERT_EQ(hub.LogData(&EFI_MISC_SUBCLASS_GUID, &kProducer, EFI_DATA_RECORD_CLASS_DATA, record, sizeof record),
            EFI_SUCCESS);
  const std::string text = DescribeDataHubRecords(hub);
  EXPECT_NE(text.find("Instance 1, SubInstance 2, RecordType 8 (on-board device)"), std::string::npos) << text;
  EXPECT_NE(text.find("Description: string 80"), std::string::npos) << text;
  EXPECT_NE(text.find("Device path: Pci(0x2,0x0)"), std::string::npos) << text;

  const UINT8 truncated[] = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41};
  // The node header claims 0x0C bytes and only six are there, so the path is reported as malformed
  // and not read past its end.
  EXPECT_EQ(DevicePathText(truncated, sizeof truncated), "(malformed)");
}

}  // namespace
}  // namespace emulator
