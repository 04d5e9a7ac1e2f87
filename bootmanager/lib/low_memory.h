// Hardware-access seam for the first megabyte of physical memory, where the
// legacy BIOS keeps its tables and the strings that real-mode far pointers
// name. The firmware build reaches physical memory directly; the host build
// links the emulator's first megabyte in its place.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

constexpr UINT32 kLowMemorySize = 0x100000;

// The `size` bytes at a linear address below 1 MiB; null when they do not
// all lie below it (or, on the host, when the platform has no first megabyte).
const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size);
// The same bytes for writing. Writes into the legacy region 0xE0000-0xFFFFF
// take effect only while the legacy region protocol has it unlocked.
UINT8* WritableLowMemoryAt(UINT32 linearAddress, UINTN size);

}  // namespace bootmanager
