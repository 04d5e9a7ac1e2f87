// Pool allocation and the byte helpers every part of the driver uses.
//
// Every allocation is boot-services pool unless its name says otherwise; a
// failed allocation is a null result and there is no other error path.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

VOID* AllocateBootPool(UINTN size);
VOID* AllocateZeroBootPool(UINTN size);
// A new buffer holding `size` bytes of `source`; null when the allocation
// fails or when `source` is null and `size` is not 0.
VOID* AllocateCopyBootPool(UINTN size, const VOID* source);
// As AllocateCopyBootPool, in EfiRuntimeServicesData.
VOID* AllocateCopyRuntimePool(UINTN size, const VOID* source);
// Gives a pool buffer back; does nothing for null.
void ReleasePool(VOID* buffer);

// Sets `count` bytes to `value`; returns `buffer`.
VOID* FillMemory(VOID* buffer, UINT8 value, UINTN count);
void ZeroMemory(VOID* buffer, UINTN count);
// Copies `count` bytes; safe when the ranges overlap.
void MoveMemory(VOID* destination, const VOID* source, UINTN count);
// 0 when equal, else the difference of the first differing bytes (a - b).
INTN CompareMemory(const VOID* a, const VOID* b, UINTN count);
bool GuidEquals(const EFI_GUID* a, const EFI_GUID* b);

UINT64 MultiplyU64(UINT64 a, UINT64 b);
// 0 for a shift of 64 or more.
UINT64 ShiftRightU64(UINT64 value, UINTN count);
// Quotient of dividend / divisor; the remainder is stored when `remainder` is
// not null. A divisor of 0 gives quotient 0 and the dividend as remainder
// instead of a divide fault.
UINT64 DivideU64(UINT64 dividend, UINT64 divisor, UINT64* remainder);

}  // namespace bootmanager
