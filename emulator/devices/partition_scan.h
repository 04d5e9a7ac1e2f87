// Reading a disk's partition tables: GPT (behind its protective MBR), the
// legacy MBR with its extended-partition chain, and the El Torito boot
// catalog of a CD. What comes out is one entry per partition with the
// media node real firmware puts on the partition's handle:
//
//   GPT       HD(n,GPT,<unique partition GUID>,start,size)   n = entry index + 1
//   MBR       HD(n,MBR,<disk signature>,start,size)          n = 1-4 primary, 5.. logical
//   El Torito CDROM(entry,start,size)                        entry 0 = default, then sections
//
// Everything read is outside input: every size and LBA is checked against
// the disk before use, CRCs are verified, chains are bounded and must move
// forward, and an entry that does not fit (or overlaps one taken before) is
// left out rather than trusted.
#pragma once

#include <array>
#include <functional>
#include <memory_resource>
#include <vector>

#include "uefi/device_path.h"

namespace emulator {

struct PartitionEntry {
  UINT64 start = 0;                                         // first block, in the disk's blocks
  UINT64 blocks = 0;                                        // length in the disk's blocks
  std::array<UINT8, sizeof(HARDDRIVE_DEVICE_PATH)> node{};  // the HD or CDROM node
  UINT16 node_size = 0;
  bool system_partition = false;  // EFI system partition (GPT type, MBR type 0xEF, El Torito EFI entry)

  const EFI_DEVICE_PATH_PROTOCOL* Node() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data());
  }
};

enum class PartitionTableKind { None, Gpt, Mbr, ElTorito };

struct DiskGeometry {
  UINT32 block_size = 512;
  UINT64 last_block = 0;
};

// Reads `count` whole blocks from `lba`; false on any failure.
using BlockReader = std::function<bool(UINT64 lba, UINT64 count, void* buffer)>;

struct PartitionScan {
  explicit PartitionScan(std::pmr::memory_resource* memory) : partitions(memory) {}
  PartitionTableKind kind = PartitionTableKind::None;
  std::pmr::vector<PartitionEntry> partitions;
};

// Temporaries and the result come from `memory` (the platform's scratch
// memory when a driver scans, so that a boot ending mid-scan leaves nothing).
PartitionScan ScanPartitions(const BlockReader& read, const DiskGeometry& disk,
                             std::pmr::memory_resource* memory);

// The single table kinds; each appends what it accepts and says whether the table was there.
bool ScanGpt(const BlockReader& read, const DiskGeometry& disk, std::pmr::vector<PartitionEntry>* out);
bool ScanMbr(const BlockReader& read, const DiskGeometry& disk, std::pmr::vector<PartitionEntry>* out);
bool ScanElTorito(const BlockReader& read, const DiskGeometry& disk, std::pmr::vector<PartitionEntry>* out);

// Whether block 0 is an MBR whose table names a GPT-protective partition (type 0xEE).
bool HasProtectiveMbr(const BlockReader& read, const DiskGeometry& disk, std::pmr::memory_resource* memory);

}  // namespace emulator
