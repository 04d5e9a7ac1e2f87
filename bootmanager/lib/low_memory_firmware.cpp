#include "lib/low_memory.h"

namespace bootmanager {

const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size) {
  if (size > kLowMemorySize || linearAddress > kLowMemorySize - size) return nullptr;
  return reinterpret_cast<const UINT8*>(static_cast<UINTN>(linearAddress));
}

void SetLowMemoryWindow(const UINT8*, UINTN) {}

}  // namespace bootmanager
