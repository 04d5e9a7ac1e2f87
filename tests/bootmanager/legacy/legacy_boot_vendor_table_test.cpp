/*
 * Runs the vendor table search, the boot-order writer and the USB entry helpers over plain byte
 * buffers and compares the results byte for byte. A test of the writer describes its devices in a
 * LegacyTables, calls Write with the index of the entry to boot, then reads back the lists and
 * 8-byte records of the vendor table and the BBS entries, which have to agree. Devices must be set
 * up before Write, since it does the search and the writing in one go.
 */
#include "legacy/vendor_boot_table.h"

#include "legacy/usb_bbs_entries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/bootmanager/legacy/legacy_boot_tables.h"
#include "tests/support/test_platform.h"

namespace legacy_boot_test {
namespace {

using Record = std::array<UINT8, 8>;
using Bytes = std::vector<UINT8>;

class VendorBootTable : public ::testing::Test {
 protected:
  test_support::TestPlatform platform;  // pool for the device order
  LegacyTables t;
};

TEST(VendorBootTableSearch, FindsOnlyATableInsideTheRegion) {
  struct Case {
    const char* what;
    UINTN signatureAt;
    UINT16 segment, offset;
    EFI_STATUS expected;
    UINTN tableStart;
  };
  // The address is segment * 16 + offset, and tableStart is that address less the region base:
  // F000:0010 is 0xF0010, which lies 0x10010 into a region that starts at 0xE0000.
  const Case kCases[] = {
      {"table at F000:0010", 0x200, 0xF000, 0x10, EFI_SUCCESS, 0x10010},
      {"address 0", 0x200, 0, 0, EFI_NOT_FOUND, 0},
      {"below the region", 0x200, 0x9000, 0, EFI_NOT_FOUND, 0},
      {"fixed part runs past the region's end", 0x200, 0xFFFF, 0x0F00, EFI_NOT_FOUND, 0},
      {"signature off a 16-byte boundary", 0x208, 0xF000, 0, EFI_NOT_FOUND, 0},
      {"signature in the last bytes of the region", 0x1FFF0, 0xF000, 0, EFI_SUCCESS, 0x10000},
  };
  for (const Case& c : kCases) {
    // Built by hand, because a LegacyTables already carries a signature at 0x100, which would
    // compete with the one under test.
    std::vector<UINT8> region(bootmanager::LEGACY_REGION_SIZE, 0);
    std::memcpy(&region[c.signatureAt], "VBI$", 4);
    std::memcpy(&region[c.signatureAt + 4], &c.offset, 2);
    std::memcpy(&region[c.signatureAt + 6], &c.segment, 2);
    bootmanager::WritableByteView table;
    EXPECT_EQ(bootmanager::FindVendorBootTable(bootmanager::WritableByteView(region.data(), region.size()),
                                               bootmanager::LEGACY_REGION_BASE, &table),
              c.expected)
        << c.what;
    if (c.expected == EFI_SUCCESS) {
      EXPECT_EQ(table.Data(), region.data() + c.tableStart) << c.what;
      // The view runs to the region's end; the writing step is given no other limit for the table.
      EXPECT_EQ(table.Size(), region.size() - c.tableStart) << c.what;
    }
  }
  std::vector<UINT8> empty(bootmanager::LEGACY_REGION_SIZE, 0);
  bootmanager::WritableByteView table;
  EXPECT_EQ(bootmanager::FindVendorBootTable(bootmanager::WritableByteView(empty.data(), empty.size()),
                                             bootmanager::LEGACY_REGION_BASE, &table),
            EFI_NOT_FOUND);
}

TEST_F(VendorBootTable, BootedGroupComesFirstInPrioritiesAndGroupTypes) {
  t.Device(0, BBS_FLOPPY);
  t.Device(1, BBS_HARDDISK);
  t.Device(2, BBS_CDROM);
  t.Device(3, BBS_HARDDISK);
  t.Device(4, BBS_EMBED_NETWORK);
  t.Device(5, BBS_HARDDISK);
  t.SetU16(5, BBS_BOOT_PRIORITY_OFFSET, BBS_LOWEST_PRIORITY);  // takes no part
  ASSERT_EQ(t.Write(3), EFI_SUCCESS);
  // Group types in boot order: hard disk (2) moves ahead of floppy (1), then follow CD-ROM (3),
  // embedded network (6) and BEV (0x80). BEV is listed although no entry has that type, and 0xFF
  // fills the unused places.
  EXPECT_EQ(t.TableBytes(1, 8), (Bytes{2, 1, 3, 6, 0x80, 0xFF, 0xFF, 0xFF}));
  // Priorities run on from group to group: the booted entry 3 gets 0, entry 1 of the same group
  // follows, then the floppy, the CD-ROM and the network entry.
  EXPECT_EQ(t.U16(3, BBS_BOOT_PRIORITY_OFFSET), 0);
  EXPECT_EQ(t.U16(1, BBS_BOOT_PRIORITY_OFFSET), 1);
  EXPECT_EQ(t.U16(0, BBS_BOOT_PRIORITY_OFFSET), 2);
  EXPECT_EQ(t.U16(2, BBS_BOOT_PRIORITY_OFFSET), 3);
  EXPECT_EQ(t.U16(4, BBS_BOOT_PRIORITY_OFFSET), 4);
  EXPECT_EQ(t.U16(5, BBS_BOOT_PRIORITY_OFFSET), BBS_LOWEST_PRIORITY);
}

TEST_F(VendorBootTable, EntryOutsideEveryGroupWritesNothing) {
  t.Device(1, BBS_HARDDISK);
  t.Device(7, BBS_UNKNOWN);
  const std::vector<UINT8> before = t.region;
  EXPECT_EQ(t.Write(7), EFI_NOT_FOUND);
  EXPECT_EQ(t.Write(9), EFI_NOT_FOUND) << "an ignored entry";
  EXPECT_EQ(t.Write(400), EFI_NOT_FOUND) << "beyond the table";
  EXPECT_EQ(t.region, before);
  EXPECT_EQ(t.U16(1, BBS_BOOT_PRIORITY_OFFSET), BBS_UNPRIORITIZED_ENTRY);
}

TEST_F(VendorBootTable, UsbDeviceNumbersInListsRecordsAndEntries) {
  struct Case {
    const char* what;
    UINT16 index, type;
    UINT8 kind;
    UINTN list;
    UINT8 number;
  };
  // Numbers wrap at 256: 200 + 0x3B is 259 and becomes 3, 201 + 0x3D is 262 and becomes 6. No
  // other floppy precedes 201 here, so nothing is subtracted.
  const Case kCases[] = {
      {"floppy-class device at 200", 200, BBS_FLOPPY, bootmanager::BBS_USB_KIND_FLOPPY, kFloppyList, 3},
      {"formatted floppy at 201", 201, BBS_FLOPPY, bootmanager::BBS_USB_KIND_FLOPPY_FORMATTED, kFloppyList, 6},
      {"hard disk at 210", 210, BBS_HARDDISK, bootmanager::BBS_USB_KIND_HARD_DISK, kHardDiskList, 25},
      {"CD-ROM at 230", 230, BBS_CDROM, bootmanager::BBS_USB_KIND_CDROM, kCdRomList, 16},
  };
  for (const Case& c : kCases) {
    LegacyTables tables;
    tables.UsbDevice(c.index, c.type, c.kind, Path({Pci(0x14, 0), Usb(3)}));
    ASSERT_EQ(tables.Write(c.index), EFI_SUCCESS) << c.what;
    EXPECT_EQ(tables.TableByte(c.list), c.number) << c.what;
    EXPECT_EQ(tables.U32(c.index, BBS_VENDOR_FIELD_0_OFFSET), c.number) << c.what;
    // Record bytes in order: device and function, bus, USB port, record of the parent hub, kind,
    // logical unit, device number and a zero. 0xFF stands for no hub and no unit.
    EXPECT_EQ(tables.Record(kUsbRecords), (Record{0x14 << 3, 0, 3, 0xFF, c.kind, 0xFF, c.number, 0})) << c.what;
  }
}

TEST_F(VendorBootTable, FloppyKindsCountEachOther) {
  // 200 (kind 1): 200 + 0x3B; 201 (kind 2, one kind-1 before): 201 - 1 + 0x3D;
  // 202 (kind 1, one kind-2 before): 202 - 1 + 0x3B.
  t.UsbDevice(200, BBS_FLOPPY, bootmanager::BBS_USB_KIND_FLOPPY, Path({Pci(0x14, 0), Usb(1)}));
  t.UsbDevice(201, BBS_FLOPPY, bootmanager::BBS_USB_KIND_FLOPPY_FORMATTED, Path({Pci(0x14, 0), Usb(2)}));
  t.UsbDevice(202, BBS_FLOPPY, bootmanager::BBS_USB_KIND_FLOPPY, Path({Pci(0x14, 0), Usb(3)}));
  ASSERT_EQ(t.Write(200), EFI_SUCCESS);
  // The three sums are 259, 261 and 260, less 256.
  EXPECT_EQ(t.TableBytes(kFloppyList, 3), (Bytes{3, 5, 4}));
  for (UINTN r = 0; r < 3; ++r) EXPECT_EQ(t.Record(kUsbRecords + r * 8)[6], (Bytes{3, 5, 4})[r]) << r;
}

TEST_F(VendorBootTable, DevicesBehindHubsNameTheirHubRecord) {
  // Two disks behind the hub at root port 1, a logical unit behind it too,
  // and a disk straight on root port 2.
  t.UsbDevice(210, BBS_HARDDISK, 0, Path({Pci(0x14, 0), Usb(1), Usb(2)}));
  t.UsbDevice(211, BBS_HARDDISK, 0, Path({Pci(0x14, 0), Usb(1), Usb(4)}));
  t.UsbDevice(212, BBS_HARDDISK, 0, Path({Pci(0x14, 0), Usb(1), Usb(5), Unit(1)}));
  t.UsbDevice(213, BBS_HARDDISK, 0, Path({Pci(0x14, 0), Usb(2)}));
  ASSERT_EQ(t.Write(210), EFI_SUCCESS);
  const UINT8 devfn = 0x14 << 3;
  // A hub has kind 4 and no device number (0xFF). This one is record 0, and its children hold that
  // index in byte 3.
  EXPECT_EQ(t.Record(kUsbRecords + 0), (Record{devfn, 0, 1, 0xFF, 4, 0xFF, 0xFF, 0})) << "hub";
  EXPECT_EQ(t.Record(kUsbRecords + 8), (Record{devfn, 0, 2, 0, 0, 0xFF, 25, 0}));
  EXPECT_EQ(t.Record(kUsbRecords + 16), (Record{devfn, 0, 4, 0, 0, 0xFF, 26, 0})) << "same hub found again";
  EXPECT_EQ(t.Record(kUsbRecords + 24), (Record{devfn, 0, 5, 0, 4, 0xFF, 0xFF, 0})) << "second hub level";
  // With a Unit node in the path, port 5 gets a hub record of its own and the disk hangs below it:
  // parent record 3, unit number 1 in byte 5.
  EXPECT_EQ(t.Record(kUsbRecords + 32), (Record{devfn, 0, 1, 3, 0, 1, 27, 0})) << "logical unit";
  EXPECT_EQ(t.Record(kUsbRecords + 40), (Record{devfn, 0, 2, 0xFF, 0, 0xFF, 28, 0})) << "at the root";
}

// The area has room for (362 - 178) / 8 = 23 records. The 17 disks made here ask for 34, hub and
// disk in turn, so record 22 is a hub whose disk no longer fits.
TEST_F(VendorBootTable, UsbRecordsStopAtTheirAreasEnd) {
  // 30 disks, each behind a hub of its own: 2 records each; only 23 fit.
  for (UINT16 i = 0; i < 17; ++i)
    t.UsbDevice(210 + i, BBS_HARDDISK, 0, Path({Pci(0x14, 0), Usb(static_cast<UINT8>(i + 1)), Usb(1)}));
  // The six fixed-slot records start right behind the USB area, so an overrun would land here
  // first.
  const Bytes fixedSlots = t.TableBytes(362, 48);
  ASSERT_EQ(t.Write(210), EFI_SUCCESS);
  EXPECT_EQ(t.Record(kUsbRecords + 22 * 8)[4], 4) << "record 22 is the 12th hub";
  EXPECT_EQ(t.TableBytes(362, 48), fixedSlots) << "nothing written past the USB records";
}

TEST_F(VendorBootTable, OnBoardDisksAreSortedAndRenumbered) {
  // Index 1 is the secondary master (channel pair 0 secondary), index 3 the
  // primary master (pair 1 primary), both on 00:1F.2: index 1 is met first
  // but sorts second.
  t.ChannelStatus(0, HDD_SECONDARY);
  t.ChannelStatus(1, HDD_PRIMARY);
  t.Device(1, BBS_HARDDISK);
  t.Device(3, BBS_HARDDISK);
  t.Device(5, BBS_HARDDISK, 0, 0x1F, 5);  // a later controller, no channel information
  ASSERT_EQ(t.Write(1), EFI_SUCCESS);
  const UINT8 sata = (0x1F << 3) | 2;
  // Byte 2 is the position on the controller: 0 for primary master, 1 for primary slave, 2 for
  // secondary master. Records sort by it, which puts entry 3 before entry 1. Byte 6 then counts up
  // from 0 in the sorted order, while byte 7 keeps the BBS index.
  EXPECT_EQ(t.Record(kOnBoardRecords + 0), (Record{sata, 0, 0, 0xFF, 0, 0xFF, 0, 3}));
  EXPECT_EQ(t.Record(kOnBoardRecords + 8), (Record{sata, 0, 2, 0xFF, 0, 0xFF, 1, 1}));
  EXPECT_EQ(t.Record(kOnBoardRecords + 16)[6], 2);
  EXPECT_EQ(t.Record(kOnBoardRecords + 16)[7], 5);
  EXPECT_EQ(t.U32(3, BBS_VENDOR_FIELD_0_OFFSET), 0u);
  EXPECT_EQ(t.U32(1, BBS_VENDOR_FIELD_0_OFFSET), 1u);
  EXPECT_EQ(t.U32(5, BBS_VENDOR_FIELD_0_OFFSET), 2u);
  // Slots in group order (1, 3, 5) hold the new numbers; index 1's number
  // was already in slot 0, so the move to the front changes nothing.
  EXPECT_EQ(t.TableBytes(kHardDiskList, 4), (Bytes{1, 0, 2, 0}));
}

TEST_F(VendorBootTable, OnBoardCdRomsAreNumberedFromZeroAfterTheDisks) {
  t.ChannelStatus(0, HDD_PRIMARY);
  t.Device(1, BBS_HARDDISK);
  t.Device(2, BBS_CDROM, 1);     // bus 1 sorts after bus 0
  t.Device(4, BBS_CDROM, 0);
  t.Device(20, BBS_CDROM, 3, 0, 0);  // add-in
  t.SetU32(20, BBS_VENDOR_FIELD_1_OFFSET, 0x77);
  ASSERT_EQ(t.Write(2), EFI_SUCCESS);
  // The disk takes record 0, the CD-ROMs come after it and their numbers start again at 0: entry 4
  // on bus 0 gets 0, entry 2 on bus 1 gets 1.
  EXPECT_EQ(t.Record(kOnBoardRecords + 8)[7], 4);
  EXPECT_EQ(t.Record(kOnBoardRecords + 8)[6], 0);
  EXPECT_EQ(t.Record(kOnBoardRecords + 16)[7], 2);
  EXPECT_EQ(t.Record(kOnBoardRecords + 16)[6], 1);
  EXPECT_EQ(t.Record(kOnBoardRecords + 16)[2], 1) << "primary slave of channel pair 0";
  EXPECT_EQ(t.Record(kAddInRecords), (Record{0, 3, 0x77, 0xFF, 5, 0xFF, 20, 20}));
  // Group order 2, 4, 20 gives 1, 0, 20; index 2's number 1 moves to slot 0.
  EXPECT_EQ(t.TableBytes(kCdRomList, 3), (Bytes{1, 0, 20}));
}

TEST_F(VendorBootTable, BootedDeviceMovesToSlotZeroAndDriveNumbersFollowSlots) {
  struct Case {
    const char* what;
    UINT16 path;
    Bytes slots;
    UINT8 drive17, drive18, drive20;
  };
  // Group order 17, 18, 20, 100 numbers them 16, 17, 18, 42.
  const Case kCases[] = {
      {"already in slot 0", 17, {16, 17, 18, 42}, 0x80, 0x81, 0x82},
      {"moved from slot 2", 20, {18, 17, 16, 42}, 0x82, 0x81, 0x80},
      {"add-in disk moved from slot 3", 100, {42, 17, 18, 16}, 0x83, 0x81, 0x82},
  };
  for (const Case& c : kCases) {
    LegacyTables tables;
    for (UINT16 i : {17, 18, 20, 100}) tables.Device(i, BBS_HARDDISK, 2, static_cast<UINT8>(i), 0);
    ASSERT_EQ(tables.Write(c.path), EFI_SUCCESS) << c.what;
    // The booted entry's number and the one in slot 0 trade places and the others stay put:
    // booting 20 turns 16, 17, 18, 42 into 18, 17, 16, 42.
    EXPECT_EQ(tables.TableBytes(kHardDiskList, 5), (Bytes{c.slots[0], c.slots[1], c.slots[2], c.slots[3], 0}))
        << c.what;
    // A drive number is 0x80 plus the slot that holds the entry's number. When 100 is booted, 17's
    // number 16 ends up in slot 3, so entry 17 gets 0x83.
    EXPECT_EQ(tables.EntryAt(17)[BBS_ASSIGNED_DRIVE_NUMBER_OFFSET], c.drive17) << c.what;
    EXPECT_EQ(tables.EntryAt(18)[BBS_ASSIGNED_DRIVE_NUMBER_OFFSET], c.drive18) << c.what;
    EXPECT_EQ(tables.EntryAt(20)[BBS_ASSIGNED_DRIVE_NUMBER_OFFSET], c.drive20) << c.what;
    EXPECT_EQ(tables.EntryAt(100)[BBS_ASSIGNED_DRIVE_NUMBER_OFFSET], 0) << c.what << ": only 17 to 32 get one";
    EXPECT_EQ(tables.Record(kAddInRecords)[6], 42) << c.what;
  }
}

TEST_F(VendorBootTable, FixedSlotsAndOtherNumbers) {
  t.Device(0, BBS_FLOPPY);
  t.Device(6, BBS_FLOPPY);
  // Entries from 190 on have fixed records at 362 + (index - 190) * 8: 191 uses record 1, 192
  // would use record 2 and 195 uses record 5.
  for (UINT16 i : {190, 191, 192}) t.Device(i, BBS_FLOPPY);
  t.Device(195, BBS_HARDDISK);
  t.Device(8, BBS_EMBED_NETWORK);
  t.Device(9, BBS_BEV_DEVICE);
  t.Device(10, BBS_BEV_DEVICE);
  ASSERT_EQ(t.Write(0), EFI_SUCCESS);
  EXPECT_EQ(t.TableBytes(kFloppyList, 5), (Bytes{0, 2, 10, 11, 0})) << "a third fixed-slot floppy is left out";
  EXPECT_EQ(t.Record(362 + 1 * 8), (Record{0xFA, 0, 1, 0xFF, 1, 0xFF, 11, 0}));
  EXPECT_EQ(t.Record(362 + 2 * 8), (Record{})) << "left out";
  EXPECT_EQ(t.Record(362 + 5 * 8), (Record{0xFA, 0, 54, 0xFF, 0, 0xFF, 54, 0}));
  EXPECT_EQ(t.TableByte(41), 0);
  EXPECT_EQ(t.TableBytes(46, 2), (Bytes{0, 1}));
}

TEST_F(VendorBootTable, WritesStayInsideATableAtTheRegionsEnd) {
  // The add-in records of a table that ends with the region run out of room.
  LegacyTables tables;
  // 420 bytes before the end is 0xFFE5C, stored as FFE5:000C. Add-in records begin at 410, which
  // leaves 10 bytes: the whole of record 0 and the first two bytes of record 1.
  const UINT32 address = bootmanager::LEGACY_REGION_BASE + bootmanager::LEGACY_REGION_SIZE - 420;
  tables.PutSignature(0x100, static_cast<UINT16>(address >> 4), static_cast<UINT16>(address & 0xF));
  for (UINT16 i = 100; i < 116; ++i) tables.Device(i, BBS_HARDDISK, 0x42);
  EXPECT_EQ(tables.Write(100), EFI_SUCCESS);  // ASan reports any write past the region
  EXPECT_EQ(tables.region.back(), 0x42) << "the last byte that fits: the bus of add-in record 1";
}

TEST(UsbBbsEntries, AnEntryCarriesTheDeviceAndThePortsOfItsPath) {
  LegacyTables t;
  const bootmanager::BbsTable bbs(bootmanager::WritableByteView(t.bbs.data(), t.bbs.size()), 240);
  const PathBytes path = Path({Pci(0x14, 0), Usb(2), Usb(7), Unit(1)});
  const bootmanager::USB_BBS_DEVICE device = {BBS_CDROM, bootmanager::BBS_USB_KIND_CDROM, 6, 0, 0x14, 0};
  bootmanager::FillUsbBbsEntry(bbs, 231, device, bootmanager::ByteView(path.data(), path.size()));
  EXPECT_EQ(t.U16(231, BBS_BOOT_PRIORITY_OFFSET), BBS_UNPRIORITIZED_ENTRY);
  EXPECT_EQ(t.U32(231, BBS_DEVICE_OFFSET), 0x14u);
  EXPECT_EQ(t.EntryAt(231)[BBS_CLASS_OFFSET], 1);
  EXPECT_EQ(t.EntryAt(231)[BBS_SUBCLASS_OFFSET], 1);
  EXPECT_EQ(t.U16(231, BBS_DEVICE_TYPE_OFFSET), BBS_CDROM);
  EXPECT_EQ(t.U16(231, 32), 5);
  EXPECT_EQ(Bytes(t.EntryAt(231) + 34, t.EntryAt(231) + 36), (Bytes{5, 6}));
  // Byte 61 is the index, and bytes 62 to 68 are seven port places padded with 0xFF. The Unit node
  // adds no port.
  EXPECT_EQ(Bytes(t.EntryAt(231) + 61, t.EntryAt(231) + 69), (Bytes{231, 2, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "the index, then the USB ports in path order over the vendor fields";
}

TEST(UsbBbsEntries, EachKindTakesTheFirstFreeIndexOfItsRange) {
  struct Case {
    const char* what;
    UINT16 entries;
    UINT16 type;
    std::vector<UINT16> taken;
    UINT16 expected;
  };
  // A result of 0 means that no index is free; the ranges seen here begin at 200, 210 and 230, so
  // it cannot be taken for a real one. With 212 entries, the table ends at 211 although the disk
  // range goes on.
  const Case kCases[] = {
      {"floppy", 240, BBS_FLOPPY, {}, 200},
      {"floppy range full", 240, BBS_FLOPPY, {200, 201}, 0},
      {"hard disk after a taken one", 240, BBS_HARDDISK, {210}, 211},
      {"CD-ROM", 240, BBS_CDROM, {230, 231, 232}, 233},
      {"network has no range", 240, BBS_EMBED_NETWORK, {}, 0},
      {"a table that ends inside the range", 212, BBS_HARDDISK, {210, 211}, 0},
  };
  for (const Case& c : kCases) {
    LegacyTables t(c.entries);
    for (UINT16 i : c.taken) t.UsbDevice(i, c.type, 0, {});
    const bootmanager::BbsTable bbs(bootmanager::WritableByteView(t.bbs.data(), t.bbs.size()), c.entries);
    EXPECT_EQ(bootmanager::FreeUsbBbsIndex(bbs, c.type), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace legacy_boot_test
