#include "lib/pool_memory.h"

#include "lib/service_tables.h"

namespace bootmanager {
namespace {

VOID* AllocatePoolOfType(EFI_MEMORY_TYPE type, UINTN size) {
  VOID* buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(type, size, &buffer))) return nullptr;
  return buffer;
}

VOID* AllocateCopyOfType(EFI_MEMORY_TYPE type, UINTN size, const VOID* source) {
  if (source == nullptr && size != 0) return nullptr;
  VOID* buffer = AllocatePoolOfType(type, size);
  if (buffer != nullptr) MoveMemory(buffer, source, size);
  return buffer;
}

}  // namespace

VOID* AllocateBootPool(UINTN size) { return AllocatePoolOfType(EfiBootServicesData, size); }

VOID* AllocateZeroBootPool(UINTN size) {
  VOID* buffer = AllocateBootPool(size);
  if (buffer != nullptr) ZeroMemory(buffer, size);
  return buffer;
}

VOID* AllocateCopyBootPool(UINTN size, const VOID* source) {
  return AllocateCopyOfType(EfiBootServicesData, size, source);
}

VOID* AllocateCopyRuntimePool(UINTN size, const VOID* source) {
  return AllocateCopyOfType(EfiRuntimeServicesData, size, source);
}

// Kept out of line: it is called from hundreds of places, and a call is
// shorter than the test and the indirect call it holds.
__attribute__((noinline)) void ReleasePool(VOID* buffer) {
  if (buffer != nullptr) gBS->FreePool(buffer);
}

VOID* FillMemory(VOID* buffer, UINT8 value, UINTN count) {
  auto* bytes = static_cast<UINT8*>(buffer);
  for (UINTN i = 0; i < count; ++i) bytes[i] = value;
  return buffer;
}

void ZeroMemory(VOID* buffer, UINTN count) {
  if (count != 0) FillMemory(buffer, 0, count);
}

void MoveMemory(VOID* destination, const VOID* source, UINTN count) {
  auto* d = static_cast<UINT8*>(destination);
  const auto* s = static_cast<const UINT8*>(source);
  if (count == 0 || d == s) return;
  // A destination that starts inside the source would overwrite source bytes
  // before they are read by a forward copy: copy from the end instead.
  if (d > s && d < s + count) {
    while (count-- != 0) d[count] = s[count];
    return;
  }
  // Forward copy: each word is read before any byte of it can be overwritten.
  UINTN i = 0;
  for (; count - i >= 4; i += 4) {
    UINT32 word;
    __builtin_memcpy(&word, s + i, 4);
    __builtin_memcpy(d + i, &word, 4);
  }
  for (; i < count; ++i) d[i] = s[i];
}

INTN CompareMemory(const VOID* a, const VOID* b, UINTN count) {
  const auto* x = static_cast<const UINT8*>(a);
  const auto* y = static_cast<const UINT8*>(b);
  UINTN i = 0;
  const bool aligned = ((reinterpret_cast<UINTN>(x) | reinterpret_cast<UINTN>(y) | count) & 7) == 0;
  if (aligned) {
    // Skip equal words; a differing word is finished byte by byte below so
    // that the result is still the difference of the first differing bytes.
    while (i < count && *reinterpret_cast<const UINT64*>(x + i) == *reinterpret_cast<const UINT64*>(y + i))
      i += 8;
  }
  for (; i < count; ++i)
    if (x[i] != y[i]) return static_cast<INTN>(x[i]) - static_cast<INTN>(y[i]);
  return 0;
}

bool GuidEquals(const EFI_GUID* a, const EFI_GUID* b) { return CompareMemory(a, b, sizeof(EFI_GUID)) == 0; }

UINT64 MultiplyU64(UINT64 a, UINT64 b) { return a * b; }

UINT64 ShiftRightU64(UINT64 value, UINTN count) { return count >= 64 ? 0 : value >> count; }

UINT64 DivideU64(UINT64 dividend, UINT64 divisor, UINT64* remainder) {
  if (divisor == 0) {
    if (remainder != nullptr) *remainder = dividend;
    return 0;
  }
  if (remainder != nullptr) *remainder = dividend % divisor;
  return dividend / divisor;
}

}  // namespace bootmanager
