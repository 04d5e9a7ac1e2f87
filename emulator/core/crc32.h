// CRC-32 as UEFI uses it (IEEE 802.3, reflected polynomial 0xEDB88320), and the
// table-header CRC that every UEFI table carries over Hdr.HeaderSize bytes.
#pragma once

#include "uefi/base_types.h"

namespace emulator {

// Named apart from the runtime library's Crc32, so both libraries link into one program.
UINT32 ComputeCrc32(const void* data, UINTN size);

// Recomputes Hdr.CRC32 over Hdr.HeaderSize bytes, with the CRC field zero while computing.
void UpdateTableHeaderCrc(EFI_TABLE_HEADER* header);

}  // namespace emulator
