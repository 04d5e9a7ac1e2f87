/*
 * Turns a linear address into a pointer of the same value once the range fits below 1 MiB.
 */
#include "lib/low_memory.h"

namespace bootmanager {

UINT8* WritableLowMemoryAt(UINT32 linearAddress, UINTN size) {
  // Testing the size first keeps the subtraction from wrapping.
  if (size > kLowMemorySize || linearAddress > kLowMemorySize - size) return nullptr;
  return reinterpret_cast<UINT8*>(static_cast<UINTN>(linearAddress));
}

const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size) { return WritableLowMemoryAt(linearAddress, size); }

}  // namespace bootmanager
