/*
 * Builds small disk images in memory, damages chosen bytes, and checks which partitions the scan
 * reports and what device path node each one gets. GPT, MBR and El Torito layouts all pass through
 * the one Scan helper, which reads the image through a callback as a driver would read a device.
 * The GPT helpers can repair a header's CRC after changing it, so a test can aim at a check behind
 * the checksum. Extended partition chains are written by hand, because their faulty forms are what
 * the tests need.
 */
#include "emulator/devices/partition_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "emulator/core/crc32.h"
#include "emulator/devices/disk_layout.h"

namespace emulator {
namespace {

constexpr EFI_GUID kDiskGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID kFirstGuid = {0xAAAAAAAA, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kSecondGuid = {0xBBBBBBBB, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// 65536 blocks of 512 bytes make 32 MiB; the last block, 65535, holds the backup GPT header.
constexpr UINT64 kDiskBlocks = 0x10000;

// The second argument gives the block size and the last LBA, hence the minus one. The reader
// borrows the disk by reference, and the new/delete resource lives as long as the program, so the
// result can be returned and kept.
PartitionScan Scan(const DiskImage& disk) {
  BlockReader read = [&disk](UINT64 lba, UINT64 count, void* buffer) {
    return disk.ReadBlocks(lba, count, buffer);
  };
  return ScanPartitions(read, {disk.BlockSize(), disk.BlockCount() - 1}, std::pmr::new_delete_resource());
}

// The last LBA is inclusive, as in the table itself: 2048 to 4095 is 2048 blocks. The type is
// always the EFI system partition, which is why the scan is expected to set system_partition.
EFI_PARTITION_ENTRY Entry(const EFI_GUID& unique, UINT64 first, UINT64 last) {
  EFI_PARTITION_ENTRY entry{};
  entry.PartitionTypeGUID = EFI_PART_TYPE_EFI_SYSTEM_PART_GUID;
  entry.UniquePartitionGUID = unique;
  entry.StartingLBA = first;
  entry.EndingLBA = last;
  return entry;
}

// Both parts are needed: without a valid protective MBR the scan reports no partitions, however
// good the GPT is.
std::shared_ptr<DiskImage> GptDisk(std::vector<EFI_PARTITION_ENTRY> entries) {
  auto disk = DiskImage::Create(512, kDiskBlocks);
  WriteProtectiveMbr(*disk);
  WriteGpt(*disk, kDiskGuid, entries);
  return disk;
}

// Changes the header at `lba`; with `reseal` its CRC is made right again.
void ChangeHeader(DiskImage& disk, UINT64 lba, const std::function<void(EFI_PARTITION_TABLE_HEADER&)>& change,
                  bool reseal) {
  EFI_PARTITION_TABLE_HEADER header;
  disk.ReadBytes(lba * 512, {reinterpret_cast<UINT8*>(&header), sizeof(header)});
  change(header);
  if (reseal) {
    // The CRC is defined over the header with its own CRC field zero, so the old value must be
    // cleared before computing the new one.
    header.Header.CRC32 = 0;
    header.Header.CRC32 = ComputeCrc32(&header, sizeof(header));
  }
  disk.WriteBytes(lba * 512, {reinterpret_cast<const UINT8*>(&header), sizeof(header)});
}

void BothHeaders(DiskImage& disk, const std::function<void(EFI_PARTITION_TABLE_HEADER&)>& change,
                 bool reseal) {
  // Primary at LBA 1, backup in the last block. Damage to one alone would be hidden by the other,
  // so tests that expect a refusal change both. The disk must have kDiskBlocks blocks.
  ChangeHeader(disk, 1, change, reseal);
  ChangeHeader(disk, kDiskBlocks - 1, change, reseal);
}

TEST(GptScan, TwoPartitionsWithTheirHardDriveNodes) {
  auto disk = GptDisk({Entry(kFirstGuid, 2048, 4095), Entry(kSecondGuid, 4096, 8191)});
  PartitionScan scan = Scan(*disk);
  ASSERT_EQ(scan.kind, PartitionTableKind::Gpt);
  ASSERT_EQ(scan.partitions.size(), 2u);
  const auto* node = reinterpret_cast<const HARDDRIVE_DEVICE_PATH*>(scan.partitions[1].node.data());
  EXPECT_EQ(node->Header.Type, MEDIA_DEVICE_PATH);
  EXPECT_EQ(node->Header.SubType, MEDIA_HARDDRIVE_DP);
  // 4 bytes header, 4 number, 8 start, 8 size, 16 signature and one byte each for table and
  // signature type: 42, with no padding.
  EXPECT_EQ(DevicePathNodeLength(&node->Header), 42);
  EXPECT_EQ(node->PartitionNumber, 2u);
  EXPECT_EQ(node->PartitionStart, 4096u);
  // Both ends count: 8191 - 4096 + 1 = 4096.
  EXPECT_EQ(node->PartitionSize, 4096u);
  EXPECT_EQ(std::memcmp(node->Signature, &kSecondGuid, 16), 0);
  EXPECT_EQ(node->MBRType, MBR_TYPE_EFI_PARTITION_TABLE_HEADER);
  EXPECT_EQ(node->SignatureType, SIGNATURE_TYPE_GUID);
  EXPECT_TRUE(scan.partitions[0].system_partition);
}

struct GptCase {
  const char* what;
  std::function<void(DiskImage&)> damage;
  size_t partitions;
};

TEST(GptScan, MalformedTablesAreRefusedOrTrimmed) {
  const GptCase cases[] = {
      {"primary header CRC wrong: the backup serves",
       [](DiskImage& d) {
         // The new value is harmless in itself, since both partitions end far below it; the stale
         // CRC is the only thing wrong.
         ChangeHeader(
             d, 1, [](auto& h) { h.LastUsableLBA--; }, false);
       },
       2},
      {"both header CRCs wrong",
       [](DiskImage& d) {
         // The same change in both copies leaves no header to fall back on.
         BothHeaders(
             d, [](auto& h) { h.LastUsableLBA--; }, false);
       },
       0},
      {"entry arrays do not match their CRC",
       [](DiskImage& d) {
         // The header is resealed and so passes its own CRC; the mismatch is between the stored
         // array CRC and the entries.
         BothHeaders(
             d, [](auto& h) { h.PartitionEntryArrayCRC32 ^= 1; }, true);
       },
       0},
      {"four billion entries",
       [](DiskImage& d) {
         // 4294967295 entries of 128 bytes would be about 512 GiB, so the count has to be refused
         // before it is used to size a read.
         BothHeaders(
             d, [](auto& h) { h.NumberOfPartitionEntries = ~0u; }, true);
       },
       0},
      {"entries smaller than an entry",
       [](DiskImage& d) {
         // A GPT entry takes at least 128 bytes; with a stride of 64, reading one would run into
         // the next.
         BothHeaders(
             d, [](auto& h) { h.SizeOfPartitionEntry = 64; }, true);
       },
       0},
      {"header larger than its block",
       [](DiskImage& d) {
         // 4096 bytes cannot fit in the single 512-byte block a header occupies.
         BothHeaders(
             d, [](auto& h) { h.Header.HeaderSize = 4096; }, true);
       },
       0},
      {"entry array past the end of the disk",
       [](DiskImage& d) {
         // From the last block only one block remains, too little for the array.
         BothHeaders(
             d, [](auto& h) { h.PartitionEntryLBA = kDiskBlocks - 1; }, true);
       },
       0},
      {"usable range past the end of the disk",
       [](DiskImage& d) {
         // The last LBA is 65535, so a usable area up to 65546 does not exist on this disk.
         BothHeaders(
             d, [](auto& h) { h.LastUsableLBA = kDiskBlocks + 10; }, true);
       },
       0},
      {"header names another LBA as its own",
       [](DiskImage& d) {
         // 7 is neither 1 nor 65535, so it is wrong for both copies.
         BothHeaders(
             d, [](auto& h) { h.MyLBA = 7; }, true);
       },
       0},
      {"protective MBR without its signature: not a partitioned disk",
       [](DiskImage& d) {
         // Bytes 510 and 511 hold the 55 AA mark. Both GPT headers stay intact here, yet nothing
         // may be reported.
         d.WriteBytes(510, std::vector<UINT8>{0, 0});
       },
       0},
  };
  for (const GptCase& c : cases) {
    // The disk is rebuilt for each case so that damage does not add up.
    auto disk = GptDisk({Entry(kFirstGuid, 2048, 4095), Entry(kSecondGuid, 4096, 8191)});
    c.damage(*disk);
    EXPECT_EQ(Scan(*disk).partitions.size(), c.partitions) << c.what;
  }
}

TEST(GptScan, EntriesOutsideTheUsableAreaOrOverlappingAreLeftOut) {
  // Five entries, of which the first and the last are kept. Of two that overlap, the earlier in
  // the table wins, and a bad entry costs only itself, not the table.
  auto disk = GptDisk({Entry(kFirstGuid, 2048, 4095), Entry(kSecondGuid, 3000, 5000),  // overlaps the first
                       Entry(kSecondGuid, 8192, kDiskBlocks - 1),  // runs into the backup GPT
                       Entry(kSecondGuid, 9000, 8999),             // ends before it starts
                       Entry(kSecondGuid, 16384, 20479)});
  PartitionScan scan = Scan(*disk);
  ASSERT_EQ(scan.partitions.size(), 2u);
  EXPECT_EQ(scan.partitions[0].start, 2048u);
  EXPECT_EQ(scan.partitions[1].start, 16384u);
  // The last entry sits at index 4 and numbers start at 1, so it stays 5 although only two
  // partitions are listed. Boot paths that name a number therefore survive bad neighbours.
  EXPECT_EQ(reinterpret_cast<const HARDDRIVE_DEVICE_PATH*>(scan.partitions[1].node.data())->PartitionNumber,
            5u)
      << "numbers are entry indexes, gaps kept";
}

// An MBR disk: primary partitions 1 and 2, and an extended partition 3 whose chain is written by hand.
std::shared_ptr<DiskImage> MbrDisk(VolumeDirectory& volumes) {
  // Partitions are laid back to back from kFirstPartitionLba, so the extended one starts 1000 +
  // 1000 blocks after it; the tests compute the same place to write their chain.
  auto disk = BuildMbrDisk(volumes, kDiskBlocks, 0xA1B2C3D4,
                           {{.type = 0x0C, .blocks = 1000},
                            {.type = 0x83, .blocks = 1000},
                            {.type = MBR_TYPE_EXTENDED_LBA, .blocks = 8000}});
  return disk;
}

// Writes one link of an extended chain. Slot 0 describes the logical partition, its start counted
// from this record; slot 1 points to the next record, its start counted from the beginning of the
// extended partition. A next_start of 0 ends the chain by leaving slot 1 empty.
void WriteEbr(DiskImage& disk, UINT64 lba, UINT32 data_start, UINT32 data_blocks, UINT32 next_start) {
  MASTER_BOOT_RECORD ebr{};
  // MBR fields are unaligned little-endian byte arrays: 2000 is 0x7D0 and is stored as D0 07 00
  // 00.
  auto put = [](UINT8(&f)[4], UINT32 v) {
    for (int i = 0; i < 4; ++i) f[i] = static_cast<UINT8>(v >> (8 * i));
  };
  ebr.Partition[0].OSIndicator = 0x83;
  put(ebr.Partition[0].StartingLBA, data_start);
  put(ebr.Partition[0].SizeInLBA, data_blocks);
  if (next_start != 0) {
    ebr.Partition[1].OSIndicator = MBR_TYPE_EXTENDED_LBA;
    put(ebr.Partition[1].StartingLBA, next_start);
    put(ebr.Partition[1].SizeInLBA, 100);
  }
  ebr.Signature = MBR_SIGNATURE;
  disk.WriteBytes(lba * 512, {reinterpret_cast<const UINT8*>(&ebr), sizeof(ebr)});
}

TEST(MbrScan, PrimaryAndLogicalPartitions) {
  VolumeDirectory volumes;
  auto disk = MbrDisk(volumes);
  const UINT64 extended = kFirstPartitionLba + 2000;
  // The first logical partition starts at extended + 63, and the next record lies at extended +
  // 2000.
  WriteEbr(*disk, extended, 63, 1000, 2000);
  WriteEbr(*disk, extended + 2000, 63, 500, 0);
  PartitionScan scan = Scan(*disk);
  ASSERT_EQ(scan.kind, PartitionTableKind::Mbr);
  ASSERT_EQ(scan.partitions.size(), 4u);
  std::vector<UINT32> numbers;
  for (const auto& p : scan.partitions)
    numbers.push_back(reinterpret_cast<const HARDDRIVE_DEVICE_PATH*>(p.node.data())->PartitionNumber);
  // Logical partitions count from 5 whatever the number of primaries, and the extended partition,
  // number 3, is a container that is not listed itself.
  EXPECT_EQ(numbers, (std::vector<UINT32>{1, 2, 5, 6}));
  EXPECT_EQ(scan.partitions[3].start, extended + 2000 + 63);
  const auto* node = reinterpret_cast<const HARDDRIVE_DEVICE_PATH*>(scan.partitions[0].node.data());
  EXPECT_EQ(node->MBRType, MBR_TYPE_PCAT);
  EXPECT_EQ(node->SignatureType, SIGNATURE_TYPE_MBR);
  // The disk signature 0xA1B2C3D4 is stored low byte first: D4 C3 B2 A1.
  EXPECT_EQ(node->Signature[0], 0xD4);
  EXPECT_EQ(node->Signature[3], 0xA1);
}

TEST(MbrScan, ChainsThatLoopOrLeaveTheExtendedPartitionEnd) {
  VolumeDirectory volumes;
  const UINT64 extended = kFirstPartitionLba + 2000;
  {
    auto disk = MbrDisk(volumes);
    WriteEbr(*disk, extended, 63, 1000, 0);
    MASTER_BOOT_RECORD ebr;
    disk->ReadBytes(extended * 512, {reinterpret_cast<UINT8*>(&ebr), sizeof(ebr)});
    // WriteEbr cannot make this link, since it takes 0 as the end of the chain, so slot 1 is
    // patched by hand.
    ebr.Partition[1].OSIndicator = MBR_TYPE_EXTENDED_LBA;  // relative start 0: the same EBR again
    disk->WriteBytes(extended * 512, {reinterpret_cast<const UINT8*>(&ebr), sizeof(ebr)});
    // Two primaries and one logical partition; following the link again would list the same one
    // over and over.
    EXPECT_EQ(Scan(*disk).partitions.size(), 3u) << "a loop ends after the first visit";
  }
  {
    auto disk = MbrDisk(volumes);
    // The bad link ends the walk, but the logical partition found before it still counts.
    WriteEbr(*disk, extended, 63, 1000, 900000);  // next EBR far outside the extended partition
    EXPECT_EQ(Scan(*disk).partitions.size(), 3u);
  }
  {
    auto disk = MbrDisk(volumes);
    // 63 + 100000 blocks do not fit into 8000, so only the two primaries remain.
    WriteEbr(*disk, extended, 63, 100000, 0);  // logical partition larger than its extended partition
    EXPECT_EQ(Scan(*disk).partitions.size(), 2u);
  }
}

TEST(MbrScan, RecordsThatAreNotPartitionTables) {
  VolumeDirectory volumes;
  // A partition as long as the whole disk cannot fit, because the MBR itself takes block 0.
  auto disk = BuildMbrDisk(volumes, kDiskBlocks, 1, {{.type = 0x0C, .blocks = kDiskBlocks}});
  EXPECT_TRUE(Scan(*disk).partitions.empty()) << "a partition past the end of the disk";

  auto code = BuildMbrDisk(volumes, kDiskBlocks, 1, {{.type = 0x0C, .blocks = 100}});
  // Byte 446 is the first byte of the first partition entry, where only 0x00 and 0x80 are valid.
  code->WriteBytes(446, std::vector<UINT8>{0x33});  // boot code where a boot indicator belongs
  EXPECT_TRUE(Scan(*code).partitions.empty());

  // A FAT boot sector ends in the same 55 AA mark as an MBR, so the mark alone must not make it a
  // partition table.
  auto superfloppy = BuildSuperfloppy(volumes, 2880, std::make_shared<FileTree>(), u"FLOPPY");
  EXPECT_EQ(Scan(*superfloppy).kind, PartitionTableKind::None)
      << "a FAT boot sector has no partition entries";
}

TEST(ElToritoScan, BootEntryOfAnEfiCd) {
  VolumeDirectory volumes;
  auto cd = BuildElToritoCd(volumes, 1000, 200, std::make_shared<FileTree>(), u"CDBOOT");
  PartitionScan scan = Scan(*cd);
  ASSERT_EQ(scan.kind, PartitionTableKind::ElTorito);
  ASSERT_EQ(scan.partitions.size(), 1u);
  const auto* node = reinterpret_cast<const CDROM_DEVICE_PATH*>(scan.partitions[0].node.data());
  EXPECT_EQ(node->Header.SubType, MEDIA_CDROM_DP);
  // 4 bytes header, 4 boot entry, 8 start and 8 size make 24.
  EXPECT_EQ(DevicePathNodeLength(&node->Header), 24);
  EXPECT_EQ(node->BootEntry, 0u);
  // Counted in the CD's 2048-byte blocks: the boot image follows the catalog, which is in block
  // 19.
  EXPECT_EQ(node->PartitionStart, 20u);
  EXPECT_EQ(node->PartitionSize, 200u);
  EXPECT_TRUE(scan.partitions[0].system_partition);

  // A catalog whose validation entry does not sum to zero is not trusted.
  cd->WriteBytes(19 * 2048 + 4, std::vector<UINT8>{'X'});
  // The changed byte lies in the validation entry's ID text, which has no fixed value; only the
  // sum of the entry's 16-bit words gives the change away.
  EXPECT_TRUE(Scan(*cd).partitions.empty());
}

}  // namespace
}  // namespace emulator
