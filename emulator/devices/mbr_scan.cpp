// The legacy MBR: four primary entries, and the chain of extended boot
// records inside an extended partition for the logical ones.
#include <cstring>

#include "emulator/devices/partition_scan.h"
#include "uefi/partition_table.h"

namespace emulator {
namespace {

// Longest chain of extended boot records followed; real tables have a handful.
constexpr UINT32 kMaxLogicalPartitions = 128;

UINT32 Le32(const UINT8 (&bytes)[4]) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (UINT32{bytes[3]} << 24);
}

bool IsExtended(UINT8 type) {
  return type == MBR_TYPE_EXTENDED_CHS || type == MBR_TYPE_EXTENDED_LBA || type == MBR_TYPE_LINUX_EXTENDED;
}

// A boot record: the signature, and boot indicators that are 0x00 or 0x80
// (a boot sector's code in the same bytes would have anything there).
bool ReadRecord(const BlockReader& read, const DiskGeometry& disk, UINT64 lba, MASTER_BOOT_RECORD* record,
                std::pmr::memory_resource* memory) {
  std::pmr::vector<UINT8> block(disk.block_size, memory);
  if (!read(lba, 1, block.data())) return false;
  std::memcpy(record, block.data(), sizeof(*record));
  if (record->Signature != MBR_SIGNATURE) return false;
  for (const auto& entry : record->Partition)
    if (entry.BootIndicator != 0x00 && entry.BootIndicator != 0x80) return false;
  return true;
}

bool Overlaps(const std::pmr::vector<PartitionEntry>& taken, UINT64 start, UINT64 blocks) {
  for (const PartitionEntry& p : taken)
    if (start < p.start + p.blocks && p.start < start + blocks) return true;
  return false;
}

void Add(std::pmr::vector<PartitionEntry>* out, UINT32 number, UINT64 start, UINT64 blocks, UINT8 type,
         const UINT8 (&disk_signature)[4]) {
  PartitionEntry partition;
  partition.start = start;
  partition.blocks = blocks;
  partition.system_partition = type == EFI_PARTITION;
  HARDDRIVE_DEVICE_PATH node{};
  node.Header.Type = MEDIA_DEVICE_PATH;
  node.Header.SubType = MEDIA_HARDDRIVE_DP;
  SetDevicePathNodeLength(&node.Header, sizeof(node));
  node.PartitionNumber = number;
  node.PartitionStart = start;
  node.PartitionSize = blocks;
  std::memcpy(node.Signature, disk_signature, sizeof(disk_signature));
  node.MBRType = MBR_TYPE_PCAT;
  node.SignatureType = SIGNATURE_TYPE_MBR;
  std::memcpy(partition.node.data(), &node, sizeof(node));
  partition.node_size = sizeof(node);
  out->push_back(partition);
}

// Whether [start, start + blocks) is a non-empty range on the disk after the MBR itself.
bool OnDisk(const DiskGeometry& disk, UINT64 start, UINT64 blocks) {
  return start != 0 && blocks != 0 && start <= disk.last_block && blocks - 1 <= disk.last_block - start;
}

void ScanExtended(const BlockReader& read, const DiskGeometry& disk, UINT64 extended_start,
                  UINT64 extended_blocks, const UINT8 (&disk_signature)[4],
                  std::pmr::vector<PartitionEntry>* out) {
  std::pmr::memory_resource* memory = out->get_allocator().resource();
  UINT64 ebr = extended_start;
  for (UINT32 logical = 0; logical < kMaxLogicalPartitions; ++logical) {
    MASTER_BOOT_RECORD record;
    if (!ReadRecord(read, disk, ebr, &record, memory)) return;
    const auto& data = record.Partition[0];
    const auto& next = record.Partition[1];
    // A logical partition starts relative to its own EBR and stays inside the extended partition.
    UINT64 start = ebr + Le32(data.StartingLBA);
    UINT64 blocks = Le32(data.SizeInLBA);
    bool inside = start > ebr && start - extended_start < extended_blocks &&
                  blocks <= extended_blocks - (start - extended_start);
    if (data.OSIndicator != 0 && !IsExtended(data.OSIndicator) && inside && OnDisk(disk, start, blocks) &&
        !Overlaps(*out, start, blocks))
      Add(out, 5 + logical, start, blocks, data.OSIndicator, disk_signature);
    // The next EBR is relative to the extended partition and must lie further on, so the chain cannot loop.
    if (!IsExtended(next.OSIndicator)) return;
    UINT64 following = extended_start + Le32(next.StartingLBA);
    if (following <= ebr || following - extended_start >= extended_blocks) return;
    ebr = following;
  }
}

}  // namespace

bool ScanMbr(const BlockReader& read, const DiskGeometry& disk, std::pmr::vector<PartitionEntry>* out) {
  std::pmr::memory_resource* memory = out->get_allocator().resource();
  if (disk.block_size < sizeof(MASTER_BOOT_RECORD)) return false;
  MASTER_BOOT_RECORD mbr;
  if (!ReadRecord(read, disk, 0, &mbr, memory)) return false;
  bool any = false;
  for (UINT32 i = 0; i < 4; ++i) {
    const auto& entry = mbr.Partition[i];
    UINT64 start = Le32(entry.StartingLBA);
    UINT64 blocks = Le32(entry.SizeInLBA);
    if (entry.OSIndicator == 0 || entry.OSIndicator == PMBR_GPT_PARTITION) continue;
    if (!OnDisk(disk, start, blocks) || Overlaps(*out, start, blocks)) continue;
    any = true;
    if (IsExtended(entry.OSIndicator))
      ScanExtended(read, disk, start, blocks, mbr.UniqueMbrSignature, out);
    else
      Add(out, i + 1, start, blocks, entry.OSIndicator, mbr.UniqueMbrSignature);
  }
  return any;
}

}  // namespace emulator
