/*
 * Allocates and frees boot-services pool through gBS, so InitializeServiceTables must have run
 * first, and copies, clears and compares memory one byte at a time.
 */
#include "memory.h"

#include "service_tables.h"

namespace platformdata {

VOID* AllocateZeroPool(UINTN size) {
  VOID* buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, size, &buffer))) return nullptr;
  // Callers count on the zeros: ParseBiosVersionSection, for one, never writes the terminator of
  // its text.
  ZeroMem(buffer, size);
  return buffer;
}

void ReleasePool(VOID* buffer) {
  if (buffer != nullptr) gBS->FreePool(buffer);
}

// Bytes go in ascending order, so overlapping ranges come out right only when the destination lies
// below the source.
void CopyMem(VOID* destination, const VOID* source, UINTN length) {
  auto* d = static_cast<UINT8*>(destination);
  const auto* s = static_cast<const UINT8*>(source);
  for (UINTN i = 0; i < length; ++i) d[i] = s[i];
}

void ZeroMem(VOID* buffer, UINTN length) {
  auto* d = static_cast<UINT8*>(buffer);
  for (UINTN i = 0; i < length; ++i) d[i] = 0;
}

bool CompareMem(const VOID* a, const VOID* b, UINTN length) {
  const auto* x = static_cast<const UINT8*>(a);
  const auto* y = static_cast<const UINT8*>(b);
  for (UINTN i = 0; i < length; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

}  // namespace platformdata
