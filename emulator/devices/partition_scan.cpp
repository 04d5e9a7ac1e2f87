#include "emulator/devices/partition_scan.h"

#include <cstring>

#include "uefi/partition_table.h"

namespace emulator {

bool HasProtectiveMbr(const BlockReader& read, const DiskGeometry& disk, std::pmr::memory_resource* memory) {
  if (disk.block_size < sizeof(MASTER_BOOT_RECORD)) return false;
  std::pmr::vector<UINT8> block(disk.block_size, memory);
  if (!read(0, 1, block.data())) return false;
  MASTER_BOOT_RECORD mbr;
  std::memcpy(&mbr, block.data(), sizeof(mbr));
  if (mbr.Signature != MBR_SIGNATURE) return false;
  for (const auto& entry : mbr.Partition)
    if (entry.OSIndicator == PMBR_GPT_PARTITION) return true;
  return false;
}

PartitionScan ScanPartitions(const BlockReader& read, const DiskGeometry& disk,
                             std::pmr::memory_resource* memory) {
  PartitionScan scan(memory);
  if (disk.block_size == 0) return scan;
  // A CD: the boot catalog is what firmware boots from.
  if (ScanElTorito(read, disk, &scan.partitions)) {
    scan.kind = PartitionTableKind::ElTorito;
    return scan;
  }
  // A protective MBR hands the disk to GPT; when the GPT is bad, the
  // protective entry must not be taken as a partition of its own.
  if (HasProtectiveMbr(read, disk, memory)) {
    if (ScanGpt(read, disk, &scan.partitions)) scan.kind = PartitionTableKind::Gpt;
    return scan;
  }
  if (ScanMbr(read, disk, &scan.partitions)) scan.kind = PartitionTableKind::Mbr;
  return scan;
}

}  // namespace emulator
