// The host build's side of BootManagerDriver's low-memory seam: the first
// megabyte is the emulated one of the platform's legacy BIOS model.
#include "bootmanager/lib/low_memory.h"
#include "emulator/legacy/first_megabyte.h"

namespace bootmanager {

UINT8* WritableLowMemoryAt(UINT32 linearAddress, UINTN size) {
  emulator::FirstMegabyte* low = emulator::FirstMegabyte::Current();
  if (low == nullptr || size > kLowMemorySize || linearAddress > kLowMemorySize - size) return nullptr;
  return low->Bytes() + linearAddress;
}

const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size) { return WritableLowMemoryAt(linearAddress, size); }

}  // namespace bootmanager
