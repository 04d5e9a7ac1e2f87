// Writing GPT disks: protective MBR, primary header and entries at LBA 1-33,
// backup entries and header at the end of the disk.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "emulator/core/crc32.h"
#include "emulator/devices/disk_layout.h"

namespace emulator {
namespace {

constexpr UINT32 kEntryCount = 128;
constexpr UINT32 kEntrySize = sizeof(EFI_PARTITION_ENTRY);

// Stores the lowest byte first whatever the host's byte order: 1 becomes 01 00 00 00. The MBR
// fields are byte arrays because they are not aligned for a 32-bit store.
void PutLe32(UINT8 (&field)[4], UINT32 value) {
  for (int i = 0; i < 4; ++i) field[i] = static_cast<UINT8>(value >> (8 * i));
}

// Blocks taken by one copy of the entry array, rounded up: 128 entries of 128 bytes are 16384
// bytes, or 32 blocks of 512.
UINT64 EntryArrayBlocks(const DiskImage& disk) {
  return (UINT64{kEntryCount} * kEntrySize + disk.BlockSize() - 1) / disk.BlockSize();
}

// Writes one of the two headers. Both describe the same usable range and differ in my_lba,
// alternate and entries_lba, so each needs a CRC of its own.
void WriteHeader(DiskImage& disk, const EFI_GUID& disk_guid, UINT64 my_lba, UINT64 alternate,
                 UINT64 entries_lba, UINT32 entries_crc) {
  UINT64 last = disk.BlockCount() - 1;
  UINT64 array_blocks = EntryArrayBlocks(disk);
  EFI_PARTITION_TABLE_HEADER header{};
  header.Header.Signature = EFI_PTAB_HEADER_ID;
  header.Header.Revision = EFI_PTAB_HEADER_REVISION;
  header.Header.HeaderSize = sizeof(header);
  header.MyLBA = my_lba;
  header.AlternateLBA = alternate;
  // Blocks 0 and 1 hold the MBR and the primary header, so with 32 array blocks the first usable
  // block is 34.
  header.FirstUsableLBA = 2 + array_blocks;
  header.LastUsableLBA = last - 1 - array_blocks;
  header.DiskGUID = disk_guid;
  header.PartitionEntryLBA = entries_lba;
  header.NumberOfPartitionEntries = kEntryCount;
  header.SizeOfPartitionEntry = kEntrySize;
  header.PartitionEntryArrayCRC32 = entries_crc;
  // Must come after every other field is set. The CRC is taken while its own field is still zero
  // from the initialiser, as the GPT format requires.
  header.Header.CRC32 = ComputeCrc32(&header, sizeof(header));
  // The header fills only the start of its block; the rest is written as zeros.
  std::vector<UINT8> block(disk.BlockSize(), 0);
  std::memcpy(block.data(), &header, sizeof(header));
  disk.WriteBytes(my_lba * disk.BlockSize(), block);
}

}  // namespace

void WriteProtectiveMbr(DiskImage& disk) {
  MASTER_BOOT_RECORD mbr{};
  MBR_PARTITION_RECORD& entry = mbr.Partition[0];
  entry.StartSector = 0x02;  // CHS 0/0/2, the sector after the MBR
  entry.OSIndicator = PMBR_GPT_PARTITION;
  entry.EndHead = entry.EndSector = entry.EndTrack = 0xFF;
  PutLe32(entry.StartingLBA, 1);
  // The size field has 32 bits, so a disk too large for it is entered as 0xFFFFFFFF.
  PutLe32(entry.SizeInLBA, static_cast<UINT32>(std::min<UINT64>(disk.BlockCount() - 1, 0xFFFFFFFF)));
  mbr.Signature = MBR_SIGNATURE;
  disk.WriteBytes(0, {reinterpret_cast<const UINT8*>(&mbr), sizeof(mbr)});
}

void WriteGpt(DiskImage& disk, const EFI_GUID& disk_guid, const std::vector<EFI_PARTITION_ENTRY>& entries) {
  if (entries.size() > kEntryCount) throw std::invalid_argument("a GPT here holds at most 128 entries");
  UINT64 array_blocks = EntryArrayBlocks(disk);
  // The minimum is the MBR, two headers, two arrays and one usable block. With 32-block arrays
  // that is 68 blocks, where FirstUsableLBA and LastUsableLBA both come out as 34.
  if (disk.BlockCount() < 2 * array_blocks + 4)
    throw std::invalid_argument("the disk is too small for a GPT");
  // The array is always full length with unused slots zero, since the CRC covers all 128 entries
  // and not just those passed in.
  std::vector<UINT8> array(kEntryCount * kEntrySize, 0);
  std::memcpy(array.data(), entries.data(), entries.size() * kEntrySize);
  UINT32 crc = ComputeCrc32(array.data(), array.size());
  UINT64 last = disk.BlockCount() - 1;
  // The backup array ends right before the backup header, which takes the last block.
  UINT64 backup_entries = last - array_blocks;
  disk.WriteBytes(2 * disk.BlockSize(), array);
  disk.WriteBytes(backup_entries * disk.BlockSize(), array);
  WriteHeader(disk, disk_guid, 1, last, 2, crc);
  WriteHeader(disk, disk_guid, last, 1, backup_entries, crc);
}

// Lays the partitions end to end in the order given, formats those that come with files, and
// writes the GPT last, once all entries are known.
std::shared_ptr<DiskImage> BuildGptDisk(VolumeDirectory& volumes, UINT64 blocks, const EFI_GUID& disk_guid,
                                        const std::vector<GptPartitionLayout>& partitions) {
  auto disk = DiskImage::Create(512, blocks);
  WriteProtectiveMbr(*disk);
  std::vector<EFI_PARTITION_ENTRY> entries;
  UINT64 next = kFirstPartitionLba;
  for (const GptPartitionLayout& layout : partitions) {
    EFI_PARTITION_ENTRY entry{};
    entry.PartitionTypeGUID = layout.type;
    entry.UniquePartitionGUID = layout.unique;
    entry.StartingLBA = next;
    // EndingLBA is inclusive: 100 blocks from 2048 end at 2147.
    entry.EndingLBA = next + layout.blocks - 1;
    // Copies at most 35 characters, so the last of the 36 name slots stays zero and ends the
    // string.
    for (size_t i = 0; i < layout.name.size() && i < 35; ++i) entry.PartitionName[i] = layout.name[i];
    entries.push_back(entry);
    if (layout.files) FormatVolume(volumes, *disk, next, layout.blocks, layout.files, layout.label);
    next += layout.blocks;
  }
  WriteGpt(*disk, disk_guid, entries);
  return disk;
}

}  // namespace emulator
