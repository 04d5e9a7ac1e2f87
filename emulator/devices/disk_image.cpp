/*
 * Stores a medium sparsely, as a map from block number to block contents, and copies whole blocks
 * or byte ranges in and out. The range is checked before any copying, so a refused request changes
 * nothing. Each stored vector is exactly block_size_ bytes long, and the reads rely on that.
 */
#include "emulator/devices/disk_image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace emulator {

DiskImage::DiskImage(UINT32 block_size, UINT64 block_count, bool read_only)
    : block_size_(block_size), block_count_(block_count), read_only_(read_only) {
  // A power of two has one bit set: 512 & 511 is 0, but 520 & 519 is 512. Zero would pass that
  // test, so it is refused separately.
  if (block_size == 0 || (block_size & (block_size - 1)) != 0)
    throw std::invalid_argument("a block size is a power of two");
}

bool DiskImage::ReadBlocks(UINT64 lba, UINT64 count, void* buffer) const {
  if (!InRange(lba, count)) return false;
  auto* out = static_cast<UINT8*>(buffer);
  for (UINT64 i = 0; i < count; ++i) {
    auto it = blocks_.find(lba + i);
    if (it != blocks_.end())
      std::memcpy(out + i * block_size_, it->second.data(), block_size_);
    else
      std::memset(out + i * block_size_, 0, block_size_);
  }
  return true;
}

bool DiskImage::WriteBlocks(UINT64 lba, UINT64 count, const void* buffer) {
  if (!InRange(lba, count)) return false;
  const auto* in = static_cast<const UINT8*>(buffer);
  for (UINT64 i = 0; i < count; ++i) {
    auto& block = blocks_[lba + i];
    block.assign(in + i * block_size_, in + (i + 1) * block_size_);
  }
  return true;
}

bool DiskImage::ReadBytes(UINT64 offset, std::span<UINT8> out) const {
  // Subtracting after the first comparison cannot wrap, while offset plus size could.
  if (offset > ByteSize() || out.size() > ByteSize() - offset) return false;
  for (UINT64 done = 0; done < out.size();) {
    UINT64 lba = (offset + done) / block_size_;
    UINT64 within = (offset + done) % block_size_;
    // Stops at the block's end: with 512-byte blocks, 100 bytes at offset 1000 are 24 bytes from
    // block 1 at 488, then 76 from block 2 at 0.
    UINT64 n = std::min<UINT64>(block_size_ - within, out.size() - done);
    auto it = blocks_.find(lba);
    if (it != blocks_.end())
      std::memcpy(out.data() + done, it->second.data() + within, n);
    else
      std::memset(out.data() + done, 0, n);
    done += n;
  }
  return true;
}

bool DiskImage::WriteBytes(UINT64 offset, std::span<const UINT8> data) {
  if (offset > ByteSize() || data.size() > ByteSize() - offset) return false;
  for (UINT64 done = 0; done < data.size();) {
    UINT64 lba = (offset + done) / block_size_;
    UINT64 within = (offset + done) % block_size_;
    UINT64 n = std::min<UINT64>(block_size_ - within, data.size() - done);
    auto& block = blocks_[lba];
    // A block the lookup has just created is empty; it gets its full size in zeros so that the
    // bytes around a partial write still read as zero.
    if (block.empty()) block.assign(block_size_, 0);
    std::memcpy(block.data() + within, data.data() + done, n);
    done += n;
  }
  return true;
}

}  // namespace emulator
