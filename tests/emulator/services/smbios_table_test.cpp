/*
 * Adds SMBIOS structures through the protocol, checks which are refused, and then follows the
 * accepted ones into the finished table and a dump file. A structure is a formatted part, whose
 * length is its second byte, followed by strings closed by a double zero. The handle variable
 * works both ways: the reserved value asks for a free handle, and the one chosen is written back.
 */
#include "emulator/services/smbios_table.h"

#include <gtest/gtest.h>

#include "emulator/core/platform.h"
#include "emulator/services/dmidecode_dump.h"

namespace emulator {
namespace {

// The record is a copy that is gone when this returns, so the table has to keep bytes of its own.
EFI_STATUS Add(SmbiosTable& smbios, std::vector<UINT8> record, EFI_SMBIOS_HANDLE* handle) {
  return smbios.Protocol()->Add(smbios.Protocol(), nullptr, handle,
                                reinterpret_cast<EFI_SMBIOS_TABLE_HEADER*>(record.data()));
}

TEST(SmbiosTable, AssignsHandlesAndRefusesBadStructures) {
  Platform platform;
  SmbiosTable smbios;
  ASSERT_EQ(smbios.Install(), EFI_SUCCESS);
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(Add(smbios, {0x0B, 5, 0xAA, 0xBB, 1, 'o', 'e', 'm', 0, 0}, &handle), EFI_SUCCESS);
  EXPECT_EQ(handle, 0);
  handle = 7;
  EXPECT_EQ(Add(smbios, {0x18, 5, 0, 0, 0xFF, 0, 0}, &handle), EFI_SUCCESS);
  // Handle 7 was taken by the line above, and a handle can name one structure only.
  EXPECT_EQ(Add(smbios, {0x18, 5, 0, 0, 0xFF, 0, 0}, &handle), EFI_ALREADY_STARTED);
  handle = SMBIOS_HANDLE_PI_RESERVED;
  EXPECT_EQ(Add(smbios, {0x18, 3, 0, 0, 0, 0}, &handle), EFI_INVALID_PARAMETER) << "length below the header";
  // Longer than the largest structure allowed and without a zero in its strings, so the search for
  // the end must stop at the limit.
  std::vector<UINT8> unterminated(kMaxSmbiosStructureSize + 8, 'x');
  unterminated[0] = 0x0B;
  unterminated[1] = 5;
  EXPECT_EQ(Add(smbios, unterminated, &handle), EFI_INVALID_PARAMETER) << "no double zero";
  ASSERT_EQ(smbios.Structures().size(), 2u);
  // The record came in with AA BB in its handle field.
  EXPECT_EQ(smbios.Structures()[0].bytes[2], 0) << "the assigned handle is written into the copy";
  EXPECT_EQ(*smbios.Structures()[0].String(1), "oem");

  // Strings are numbered from 1.
  EFI_SMBIOS_STRING_NUMBER number = 1;
  EFI_SMBIOS_HANDLE first = 0;
  CHAR8 text[] = "longer text";
  EXPECT_EQ(smbios.Protocol()->UpdateString(smbios.Protocol(), &first, &number, text), EFI_SUCCESS);
  EXPECT_EQ(*smbios.Structures()[0].String(1), "longer text");

  // The reserved value starts the walk. The type filter passes over the first structure, and walk
  // then holds the handle from which the next call goes on.
  EFI_SMBIOS_HANDLE walk = SMBIOS_HANDLE_PI_RESERVED;
  EFI_SMBIOS_TABLE_HEADER* record = nullptr;
  EFI_SMBIOS_TYPE type = 0x18;
  EXPECT_EQ(smbios.Protocol()->GetNext(smbios.Protocol(), &walk, &type, &record, nullptr), EFI_SUCCESS);
  EXPECT_EQ(walk, 7);
  EXPECT_EQ(smbios.Protocol()->GetNext(smbios.Protocol(), &walk, &type, &record, nullptr), EFI_NOT_FOUND);
}

TEST(SmbiosTable, TableEntryPointAndDump) {
  Platform platform;
  SmbiosTable smbios;
  EFI_SMBIOS_HANDLE handle = SMBIOS_HANDLE_PI_RESERVED;
  ASSERT_EQ(Add(smbios, {0x18, 5, 0, 0, 0xFF, 0, 0}, &handle), EFI_SUCCESS);
  const std::vector<UINT8> table = smbios.Table();
  // The seven bytes of the record are followed by an end-of-table structure of type 127, which
  // takes the next handle, 1, and ends in a double zero.
  EXPECT_EQ(table, (std::vector<UINT8>{0x18, 5, 0, 0, 0xFF, 0, 0, 127, 4, 1, 0, 0, 0}));

  const std::vector<UINT8> dump = DmidecodeDump(smbios);
  ASSERT_EQ(dump.size(), 0x20 + table.size());
  EXPECT_EQ(std::string(dump.begin(), dump.begin() + 5), "_SM3_");
  UINT8 sum = 0;
  // The 24 bytes of the entry point, its checksum included, must add up to 0 modulo 256.
  for (size_t i = 0; i < 24; ++i) sum = static_cast<UINT8>(sum + dump[i]);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(dump[6], 24);
  EXPECT_EQ(dump[7], 3);
  // The table has 13 bytes, so the lowest byte of the field holds the whole size.
  EXPECT_EQ(dump[12], table.size()) << "maximum size: exactly the table";
  EXPECT_EQ(dump[16], 0x20) << "table address: right behind the entry point";
  EXPECT_EQ(std::vector<UINT8>(dump.begin() + 0x20, dump.end()), table);

  ASSERT_EQ(smbios.PublishConfigurationTable(), EFI_SUCCESS);
  EXPECT_NE(platform.ConfigurationTable(SMBIOS3_TABLE_GUID), nullptr);
}

}  // namespace
}  // namespace emulator
