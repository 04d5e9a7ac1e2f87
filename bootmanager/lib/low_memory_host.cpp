/*
 * Serves low-memory reads from a registered window, which is borrowed and must outlive its use.
 */
#include "lib/low_memory.h"

namespace bootmanager {
namespace {

constinit const UINT8* gWindow = nullptr;
constinit UINTN gWindowSize = 0;

}  // namespace

const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size) {
  if (gWindow == nullptr || size > gWindowSize || linearAddress > gWindowSize - size) return nullptr;
  return gWindow + linearAddress;
}

void SetLowMemoryWindow(const UINT8* base, UINTN size) {
  gWindow = base;
  // A null base gets size 0, and larger windows are cut to 1 MiB.
  gWindowSize = base == nullptr ? 0 : (size < kLowMemorySize ? size : kLowMemorySize);
}

}  // namespace bootmanager
