// The bytes of one emulated medium: a hard disk, a USB stick's flash or a
// CD. Blocks nobody wrote read as zero, so a large disk costs only what its
// partition tables and boot sectors take.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

class DiskImage {
 public:
  DiskImage(UINT32 block_size, UINT64 block_count, bool read_only = false);

  static std::shared_ptr<DiskImage> Create(UINT32 block_size, UINT64 block_count, bool read_only = false) {
    return std::make_shared<DiskImage>(block_size, block_count, read_only);
  }

  UINT32 BlockSize() const { return block_size_; }
  UINT64 BlockCount() const { return block_count_; }
  UINT64 ByteSize() const { return UINT64{block_size_} * block_count_; }
  bool ReadOnly() const { return read_only_; }

  // Whole blocks; false (and nothing copied) when the range is not on the medium.
  bool ReadBlocks(UINT64 lba, UINT64 count, void* buffer) const;
  bool WriteBlocks(UINT64 lba, UINT64 count, const void* buffer);

  // Bytes at any offset, for the builders that lay out tables and boot
  // sectors; they ignore the read-only flag, which is the medium's as a
  // device sees it. False when the range is not on the medium.
  bool ReadBytes(UINT64 offset, std::span<UINT8> out) const;
  bool WriteBytes(UINT64 offset, std::span<const UINT8> data);

 private:
  bool InRange(UINT64 lba, UINT64 count) const { return lba <= block_count_ && count <= block_count_ - lba; }

  UINT32 block_size_;
  UINT64 block_count_;
  bool read_only_;
  std::map<UINT64, std::vector<UINT8>> blocks_;  // written blocks only
};

}  // namespace emulator
