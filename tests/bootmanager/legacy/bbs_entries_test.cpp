/*
 * Checks how the boot manager finds a device in the legacy BIOS's BBS table and how it reads an
 * entry's description. The lookup tests fill the CSM model's table, install the model, and then
 * ask FindBbsEntryForDevicePath for a path, comparing status, index and entry pointer. The
 * description test does without an installed model: it writes text into the model's low memory and
 * hands GetBbsDescription a hand-built entry whose far pointer leads there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/legacy_bios.h"
#include "lib/pool_buffer.h"
#include "tests/bootmanager/legacy/legacy_fixture.h"

namespace {

using namespace bootmanager;
using legacy_test::LegacyFixture;

const std::string kDisk = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
const std::string kCd = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)";

class BbsEntryTest : public LegacyFixture {
 protected:
  emulator::BbsDevice Device(const std::string& path, UINT16 type) {
    emulator::BbsDevice device;
    device.path = boot_test::PathOf(path);
    device.bbs_class = 1;
    device.device_type = type;
    return device;
  }
};

TEST_F(BbsEntryTest, FindsTheEntryWhoseDevicePathIsEqual) {
  csm.AddBbsEntry(Device(kDisk, BBS_HARDDISK));
  // Slot 17 lies well apart from the first entry, so a match here shows that the search goes on
  // past the slots between them.
  csm.SetBbsEntry(17, Device(kCd, BBS_CDROM));
  csm.Install();
  const auto cd = boot_test::PathOf(kCd);
  UINT16 index = 0;
  UINT8* entry = nullptr;
  ASSERT_EQ(FindBbsEntryForDevicePath(emulator::path_bytes::View(cd), &index, &entry), EFI_SUCCESS);
  EXPECT_EQ(index, 17);
  EXPECT_EQ(entry, csm.BbsEntryBytes(17));

  // Differs from the two stored paths in the SATA port alone, so a match on the controller nodes
  // must not be enough.
  const auto other = boot_test::PathOf("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0xFFFF,0x0)");
  EXPECT_EQ(FindBbsEntryForDevicePath(emulator::path_bytes::View(other), &index, &entry), EFI_NOT_FOUND);
}

TEST_F(BbsEntryTest, AnOversizedCountFromTheLegacyBiosIsBounded) {
  csm.AddBbsEntry(Device(kDisk, BBS_HARDDISK));
  csm.ReportBbsCount(0xFFFF);
  csm.Install();
  // Only the table's own slots are read (the sanitizer sees any other read).
  const auto cd = boot_test::PathOf(kCd);
  EXPECT_EQ(FindBbsEntryForDevicePath(emulator::path_bytes::View(cd), nullptr, nullptr), EFI_NOT_FOUND);
}

TEST_F(BbsEntryTest, WithoutALegacyBiosNothingIsFound) {
  const auto disk = boot_test::PathOf(kDisk);
  EXPECT_EQ(FindBbsEntryForDevicePath(emulator::path_bytes::View(disk), nullptr, nullptr), EFI_NOT_FOUND);
  // Without a CSM the answer is EFI_NOT_FOUND; once one is installed, the failure of its BBS query
  // is handed on unchanged.
  csm.get_bbs_info_status = EFI_DEVICE_ERROR;
  csm.Install();
  EXPECT_EQ(FindBbsEntryForDevicePath(emulator::path_bytes::View(disk), nullptr, nullptr), EFI_DEVICE_ERROR);
}

struct DescriptionCase {
  const char* what;
  UINT16 segment;
  UINT16 offset;
  std::string bytes;  // written at segment:offset as they are (no terminator added)
  EFI_STATUS expected;
  std::u16string text;
};

TEST_F(BbsEntryTest, DescriptionsAreReadBoundedWidenedAndTrimmed) {
  const DescriptionCase kCases[] = {
      {"padded with spaces", 0xC800, 0x0000, std::string("  SATA: WDC WD10  ") + '\0', EFI_SUCCESS,
       u"SATA: WDC WD10"},
      {"33 characters or more without a terminator", 0xC810, 0x0004, std::string(40, 'A'), EFI_SUCCESS,
       std::u16string(32, u'A')},
      {"exactly 32 characters", 0xC820, 0x0000, std::string(32, 'B') + '\0', EFI_SUCCESS, std::u16string(32, u'B')},
      {"ends at the top of the first megabyte", 0xFFFF, 0x000C, "WXYZ", EFI_SUCCESS, u"WXYZ"},
      {"far pointer past the first megabyte", 0xFFFF, 0x0020, "", EFI_NOT_FOUND, u""},
      {"zero segment", 0x0000, 0x0500, "", EFI_NOT_FOUND, u""},
  };
  for (const DescriptionCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Real-mode addressing: 0xFFFF:0x000C gives 0xFFFF0 + 0xC = 0xFFFFC, so that case's four
    // letters fill the last bytes below 1 MB, while 0xFFFF:0x0020 gives 0x100010, beyond it.
    const UINT32 linear = c.segment * 16u + c.offset;
    if (!c.bytes.empty())
      csm.Low().Write(linear, std::span(reinterpret_cast<const UINT8*>(c.bytes.data()), c.bytes.size()));
    UINT8 entry[BBS_TABLE_ENTRY_SIZE] = {};
    entry[BBS_DESCRIPTION_OFFSET_OFFSET] = static_cast<UINT8>(c.offset);
    entry[BBS_DESCRIPTION_OFFSET_OFFSET + 1] = static_cast<UINT8>(c.offset >> 8);
    entry[BBS_DESCRIPTION_SEGMENT_OFFSET] = static_cast<UINT8>(c.segment);
    entry[BBS_DESCRIPTION_SEGMENT_OFFSET + 1] = static_cast<UINT8>(c.segment >> 8);
    PoolBuffer<CHAR16> text;
    EXPECT_EQ(GetBbsDescription(entry, text.Out()), c.expected);
    // The failing cases expect no text at all, and a null buffer must not be turned into a string,
    // so it is compared as an empty one.
    EXPECT_EQ(text ? std::u16string(text.Get()) : std::u16string(), c.text);
  }
}

}  // namespace
