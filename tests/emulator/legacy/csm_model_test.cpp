/*
 * Checks the legacy BIOS model from both sides: through the protocols it installs and through the
 * raw bytes in its first megabyte. A test fills in boot devices, disk data or SMM functions, calls
 * Install, and then locates the protocol to query it. The pointers handed out lead into the
 * model's low memory, so the tables can be read at their real-mode addresses.
 */
#include "emulator/legacy/csm_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

class CsmModelTest : public ::testing::Test {
 protected:
  // Reads a value at a byte offset from the protocol pointer, where the model keeps its private
  // data. Copying avoids any alignment demand on the offset.
  template <typename T>
  T Private(size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<UINT8*>(csm.LegacyBios()) + offset, sizeof(T));
    return value;
  }
  // Members are built in declaration order and destroyed in reverse, so the platform outlives the
  // model.
  Platform platform;
  CsmModel csm;
};

TEST_F(CsmModelTest, PrivateDataNamesTheBootTableAndTheEntryPoint) {
  // The image base is stored, not the table's address: a reader adds the fixed offset within the
  // image to reach the boot table.
  EXPECT_EQ(Private<UINT64>(kPrivateImageBaseOffset) + kBootTableOffsetInImage, kBootTableAddress);
  EXPECT_EQ(Private<UINT16>(kPrivateEntrySegmentOffset), kEntrySegment);
  EXPECT_EQ(Private<UINT16>(kPrivateEntryOffsetOffset), kEntryOffset);
}

TEST_F(CsmModelTest, GetBbsInfoHandsOutTheTablesInTheLegacyRegion) {
  BbsDevice disk;
  disk.device_type = BBS_HARDDISK;
  disk.description = "SATA disk";
  disk.path = {0x7F, 0xFF, 0x04, 0x00};
  EXPECT_EQ(csm.AddBbsEntry(disk), 0);
  csm.SetHddInfo(0, HDD_PRIMARY, 0, 0x1F, 2);
  csm.Install();

  EFI_LEGACY_BIOS_PROTOCOL* bios = nullptr;
  ASSERT_EQ(platform.BootServices()->LocateProtocol(&EFI_LEGACY_BIOS_PROTOCOL_GUID, nullptr,
                                                     reinterpret_cast<VOID**>(&bios)),
            EFI_SUCCESS);
  UINT16 hddCount = 0, bbsCount = 0;
  VOID *hdd = nullptr, *bbs = nullptr;
  ASSERT_EQ(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &bbs), EFI_SUCCESS);
  // The count is the table's full capacity, not the one device added, so a caller must skip the
  // unused entries itself.
  EXPECT_EQ(bbsCount, kBbsCapacity);
  EXPECT_EQ(bbs, csm.Low().Bytes() + kBbsTableAddress);
  EXPECT_EQ(hdd, csm.Low().Bytes() + kHddInfoAddress);
  EXPECT_EQ(csm.Low().ReadU16(kHddInfoAddress), HDD_PRIMARY);
  const UINT8* entry = static_cast<UINT8*>(bbs);
  // The description is a real-mode far pointer: segment times 16 plus offset gives the index into
  // the first megabyte.
  const UINT32 text = csm.Low().ReadU16(kBbsTableAddress + BBS_DESCRIPTION_SEGMENT_OFFSET) * 16u +
                      csm.Low().ReadU16(kBbsTableAddress + BBS_DESCRIPTION_OFFSET_OFFSET);
  EXPECT_STREQ(reinterpret_cast<const char*>(csm.Low().Bytes() + text), "SATA disk");
  EXPECT_EQ(entry[BBS_DEVICE_TYPE_OFFSET], BBS_HARDDISK);
  // Unused entries take no part in the boot order and have no path.
  EXPECT_EQ(csm.Low().ReadU16(kBbsTableAddress + BBS_TABLE_ENTRY_SIZE), BBS_IGNORE_ENTRY);
  EXPECT_NE(csm.DevicePathTable()[0], nullptr);
  EXPECT_EQ(csm.DevicePathTable()[1], nullptr);

  // The status is read at call time, so changing it after Install still works; the failing call is
  // counted as well.
  csm.get_bbs_info_status = EFI_DEVICE_ERROR;
  EXPECT_EQ(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &bbs), EFI_DEVICE_ERROR);
  EXPECT_EQ(csm.GetBbsInfoCalls(), 2u);
  // Building the tables must not show up as writes into locked memory.
  EXPECT_TRUE(csm.Low().LockedWrites().empty());
}

TEST_F(CsmModelTest, TheVendorTableSignatureNamesItsTable) {
  csm.PlaceVendorTable(0xFC000, 0xF000, 0xC010);
  EXPECT_EQ(csm.Low().ReadU32(0xFC000), 0x24494256u);  // "VBI$"
  // The far pointer is stored offset first: 0xF000 * 16 + 0xC010 = 0xFC010, which is 16 bytes past
  // the signature.
  EXPECT_EQ(csm.Low().ReadU16(0xFC004), 0xC010);
  EXPECT_EQ(csm.Low().ReadU16(0xFC006), 0xF000);
  EXPECT_THROW(csm.PlaceVendorTable(0xFC008, 0xF000, 0), std::invalid_argument);
  EXPECT_THROW(csm.PlaceVendorTable(0xD0000, 0xF000, 0), std::invalid_argument);
}

TEST_F(CsmModelTest, TheSmmInformationAnswersOnlyForChosenFunctions) {
  csm.SetSmmFunction(4, 0x77);
  csm.Install();
  LEGACY_SMM_INFO_PROTOCOL* info = nullptr;
  ASSERT_EQ(platform.BootServices()->LocateProtocol(&LEGACY_SMM_INFO_PROTOCOL_GUID, nullptr,
                                                     reinterpret_cast<VOID**>(&info)),
            EFI_SUCCESS);
  UINT64 data = 0;
  // The function number is an index into the GUID list, so number 4 is the fifth GUID.
  EFI_GUID fifth = LEGACY_SMM_FUNCTION_GUIDS[4];
  EFI_GUID first = LEGACY_SMM_FUNCTION_GUIDS[0];
  EXPECT_EQ(info->GetFunction(&fifth, &data), EFI_SUCCESS);
  EXPECT_EQ(data, 0x77u);
  // Function 0 was given no value, so it has to return an error and not a zero with success.
  EXPECT_TRUE(EFI_ERROR(info->GetFunction(&first, &data)));
}

}  // namespace
}  // namespace emulator
