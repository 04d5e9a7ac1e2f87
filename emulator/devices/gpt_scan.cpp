// GPT: the primary header at LBA 1, or the backup at the last block when the
// primary does not verify, then the entry array the header names.
#include <cstring>

#include "emulator/core/crc32.h"
#include "emulator/devices/partition_scan.h"
#include "uefi/partition_table.h"

namespace emulator {
namespace {

// Entry arrays larger than this are refused rather than read (the usual
// array is 16 KiB: 128 entries of 128 bytes).
constexpr UINT64 kMaxEntryArrayBytes = 1 << 20;

// Reads the header at `lba` and accepts it only if its signature, CRC, own address and layout all
// hold. *header may already be overwritten when the result is false.
bool ReadHeader(const BlockReader& read, const DiskGeometry& disk, UINT64 lba,
                EFI_PARTITION_TABLE_HEADER* header, std::pmr::memory_resource* memory) {
  std::pmr::vector<UINT8> block(disk.block_size, memory);
  if (!read(lba, 1, block.data())) return false;
  std::memcpy(header, block.data(), sizeof(*header));
  if (header->Header.Signature != EFI_PTAB_HEADER_ID) return false;
  // The CRC covers HeaderSize bytes, which must lie within the block read.
  if (header->Header.HeaderSize < sizeof(*header) || header->Header.HeaderSize > disk.block_size)
    return false;
  UINT32 stored = header->Header.CRC32;
  // The stored CRC was computed with its own field zero, so the field is cleared in the block,
  // after its value has been saved. The CRC runs over the block and not the struct because
  // HeaderSize may exceed the struct.
  std::memset(block.data() + offsetof(EFI_TABLE_HEADER, CRC32), 0, sizeof(UINT32));
  if (ComputeCrc32(block.data(), header->Header.HeaderSize) != stored) return false;

  // A header copied to another block still has a valid CRC but names its old address, so it is
  // refused here.
  if (header->MyLBA != lba) return false;
  if (header->FirstUsableLBA > header->LastUsableLBA || header->LastUsableLBA > disk.last_block) return false;
  if (header->SizeOfPartitionEntry < sizeof(EFI_PARTITION_ENTRY) || header->SizeOfPartitionEntry % 8 != 0)
    return false;
  // Widened to 64 bits first: the product of two 32-bit fields can overflow 32 bits. The limit
  // below also bounds what ScanGpt allocates for the array.
  UINT64 array_bytes = UINT64{header->NumberOfPartitionEntries} * header->SizeOfPartitionEntry;
  if (array_bytes > kMaxEntryArrayBytes) return false;
  UINT64 array_blocks = (array_bytes + disk.block_size - 1) / disk.block_size;
  // The array lies on the disk and outside the usable area it describes.
  if (header->PartitionEntryLBA > disk.last_block ||
      array_blocks > disk.last_block - header->PartitionEntryLBA + 1)
    return false;
  // Cannot wrap, since the array was just shown to end on the disk. For a primary array at block 2
  // with 32 blocks this is 34, which may equal FirstUsableLBA but not pass it.
  UINT64 array_end = header->PartitionEntryLBA + array_blocks;  // one past
  if (array_blocks != 0 && array_end > header->FirstUsableLBA &&
      header->PartitionEntryLBA <= header->LastUsableLBA)
    return false;
  return true;
}

}  // namespace

// Appends the usable partitions to *out in table order. Each false return comes before the first
// append, so it leaves *out unchanged. Temporary buffers come from the memory resource of *out.
bool ScanGpt(const BlockReader& read, const DiskGeometry& disk, std::pmr::vector<PartitionEntry>* out) {
  std::pmr::memory_resource* memory = out->get_allocator().resource();
  // Keeps the header copy in ReadHeader within its block and leaves room for block 0 and two
  // separate headers.
  if (disk.block_size < sizeof(EFI_PARTITION_TABLE_HEADER) || disk.last_block < 2) return false;
  EFI_PARTITION_TABLE_HEADER header;
  if (!ReadHeader(read, disk, PRIMARY_PART_HEADER_LBA, &header, memory) &&
      !ReadHeader(read, disk, disk.last_block, &header, memory))
    return false;

  UINT64 array_bytes = UINT64{header.NumberOfPartitionEntries} * header.SizeOfPartitionEntry;
  UINT64 array_blocks = (array_bytes + disk.block_size - 1) / disk.block_size;
  std::pmr::vector<UINT8> array(array_blocks * disk.block_size, memory);
  // A header with zero entries is valid and has nothing to read.
  if (array_blocks != 0 && !read(header.PartitionEntryLBA, array_blocks, array.data())) return false;
  // The CRC covers the exact byte length of the entries, not the padding up to the end of the last
  // block.
  if (ComputeCrc32(array.data(), array_bytes) != header.PartitionEntryArrayCRC32) return false;

  for (UINT32 i = 0; i < header.NumberOfPartitionEntries; ++i) {
    EFI_PARTITION_ENTRY entry;
    // The step is the size the header gives, which may be larger than the struct; only the known
    // leading part is copied.
    std::memcpy(&entry, array.data() + UINT64{i} * header.SizeOfPartitionEntry, sizeof(entry));
    if (entry.PartitionTypeGUID == EFI_PART_TYPE_UNUSED_GUID) continue;
    // A bad entry is skipped on its own and does not discard the rest of the table.
    if (entry.StartingLBA > entry.EndingLBA || entry.StartingLBA < header.FirstUsableLBA ||
        entry.EndingLBA > header.LastUsableLBA)
      continue;
    bool overlaps = false;
    // Of two overlapping partitions the earlier one stays. With blocks 34-99 taken, start + blocks
    // is 100, so an entry starting at 100 is still accepted.
    for (const PartitionEntry& taken : *out)
      overlaps =
          overlaps || (entry.StartingLBA < taken.start + taken.blocks && taken.start <= entry.EndingLBA);
    if (overlaps) continue;

    PartitionEntry partition;
    partition.start = entry.StartingLBA;
    partition.blocks = entry.EndingLBA - entry.StartingLBA + 1;
    partition.system_partition = entry.PartitionTypeGUID == EFI_PART_TYPE_EFI_SYSTEM_PART_GUID;
    HARDDRIVE_DEVICE_PATH node{};
    node.Header.Type = MEDIA_DEVICE_PATH;
    node.Header.SubType = MEDIA_HARDDRIVE_DP;
    SetDevicePathNodeLength(&node.Header, sizeof(node));
    // The number comes from the slot in the table, counted from 1, so skipped entries leave gaps:
    // slots 0 and 2 give partitions 1 and 3.
    node.PartitionNumber = i + 1;
    node.PartitionStart = partition.start;
    node.PartitionSize = partition.blocks;
    std::memcpy(node.Signature, &entry.UniquePartitionGUID, sizeof(node.Signature));
    node.MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
    node.SignatureType = SIGNATURE_TYPE_GUID;
    std::memcpy(partition.node.data(), &node, sizeof(node));
    partition.node_size = sizeof(node);
    out->push_back(partition);
  }
  return true;
}

}  // namespace emulator
