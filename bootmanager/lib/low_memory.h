// Hardware-access seam for the first megabyte of physical memory, where the
// legacy BIOS keeps the strings that real-mode far pointers name. The
// firmware build reads physical memory directly; the host build reads the
// window that the emulated platform hands it.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

constexpr UINT32 kLowMemorySize = 0x100000;

// The `size` bytes at a linear address below 1 MiB; null when they do not
// all lie below it (or, on the host, outside the window).
const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size);
// Host build only: the bytes that stand for low memory (null: none).
void SetLowMemoryWindow(const UINT8* base, UINTN size);

}  // namespace bootmanager
