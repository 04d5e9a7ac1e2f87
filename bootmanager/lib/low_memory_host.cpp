#include "lib/low_memory.h"

namespace bootmanager {
namespace {

constinit const UINT8* gWindow = nullptr;
constinit UINTN gWindowSize = 0;
constinit UINT8* gWritableWindow = nullptr;

}  // namespace

const UINT8* LowMemoryAt(UINT32 linearAddress, UINTN size) {
  if (gWindow == nullptr || size > gWindowSize || linearAddress > gWindowSize - size) return nullptr;
  return gWindow + linearAddress;
}

UINT8* WritableLowMemoryAt(UINT32 linearAddress, UINTN size) {
  if (gWritableWindow == nullptr || LowMemoryAt(linearAddress, size) == nullptr) return nullptr;
  return gWritableWindow + linearAddress;
}

void SetLowMemoryWindow(const UINT8* base, UINTN size) {
  gWindow = base;
  gWindowSize = base == nullptr ? 0 : (size < kLowMemorySize ? size : kLowMemorySize);
  gWritableWindow = nullptr;
}

void SetWritableLowMemoryWindow(UINT8* base, UINTN size) {
  SetLowMemoryWindow(base, size);
  gWritableWindow = base;
}

}  // namespace bootmanager
