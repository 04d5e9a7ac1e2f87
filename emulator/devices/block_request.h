// The checks every Block I/O ReadBlocks/WriteBlocks makes before it moves a
// byte, in the order the status codes are defined: no medium, a stale
// MediaId, a size that is not whole blocks, a range off the medium or a
// misaligned buffer, a write to read-only media.
#pragma once

#include "uefi/protocols/block_io.h"

namespace emulator {

inline EFI_STATUS CheckBlockRequest(const EFI_BLOCK_IO_MEDIA& media, UINT32 media_id, EFI_LBA lba, UINTN size,
                                    const VOID* buffer, bool write) {
  if (!media.MediaPresent) return EFI_NO_MEDIA;
  if (media_id != media.MediaId) return EFI_MEDIA_CHANGED;
  if (write && media.ReadOnly) return EFI_WRITE_PROTECTED;
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (size == 0) return EFI_SUCCESS;
  if (media.BlockSize == 0 || size % media.BlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  // Compared against what is left, so that a huge LBA cannot overflow the sum.
  UINT64 blocks = size / media.BlockSize;
  if (lba > media.LastBlock || blocks - 1 > media.LastBlock - lba) return EFI_INVALID_PARAMETER;
  if (media.IoAlign > 1 && reinterpret_cast<UINTN>(buffer) % media.IoAlign != 0) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

}  // namespace emulator
