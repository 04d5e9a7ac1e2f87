// Visiting the entries of a small table that a list of index bytes selects,
// as the boot option providers do with the group indexes of a node.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// Sets *accumulator to null, then calls visit(index, accumulator) for each
// selected index below `limit`: every index 0 .. limit - 1 in order when
// `count` is 0, else the `count` bytes of `selection` in order, skipping
// those not below `limit` (an index that appears twice is visited twice).
// Indexes are 8-bit, so at most 256 entries are reachable. The visits'
// statuses are ignored; the result is EFI_NOT_FOUND when *accumulator is
// still null afterwards (and at once for a `limit` of 0 with `count` 0),
// else EFI_SUCCESS. EFI_INVALID_PARAMETER for a null accumulator or visit
// function, or a null selection with a `count` above 0.
template <typename T>
EFI_STATUS ForEachSelectedIndex(const UINT8* selection, UINTN count, UINTN limit,
                                EFI_STATUS (*visit)(UINT8 index, T** accumulator), T** accumulator) {
  if (accumulator == nullptr || visit == nullptr || (selection == nullptr && count != 0))
    return EFI_INVALID_PARAMETER;
  *accumulator = nullptr;
  if (count == 0) {
    if (limit == 0) return EFI_NOT_FOUND;
    for (UINTN index = 0; index < limit && index <= 0xFF; ++index)
      visit(static_cast<UINT8>(index), accumulator);
  } else {
    for (UINTN i = 0; i < count; ++i)
      if (selection[i] < limit) visit(selection[i], accumulator);
  }
  return *accumulator == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
}

}  // namespace bootmanager
