// Writing the hotkey HII packages into pool at start-up, in the form
// BuildHiiPackageList and the image package display protocol take: a u32
// holding the package's length plus 4, then the package. Each buffer is sized
// from the build data at compile time, so the writer needs no bounds of its
// own.
#pragma once

#include "uefi/hii.h"

namespace bootmanager {

// Where a package's body starts: behind the u32 prefix and the package
// header, which FinishPackage writes once the length is known.
constexpr UINTN kPackageBodyOffset = 2 * sizeof(UINT32);

struct PackageWriter {
  UINT8* At;
  void U8(UINT8 value) { *At++ = value; }
  void U16(UINT16 value) {
    __builtin_memcpy(At, &value, sizeof(value));
    At += sizeof(value);
  }
  void U32(UINT32 value) {
    __builtin_memcpy(At, &value, sizeof(value));
    At += sizeof(value);
  }
};

// Writes the prefix and the package header of the package that starts at
// `start` (its prefix) and ends at `end`.
inline void FinishPackage(UINT8* start, const UINT8* end, UINT8 type) {
  const UINT32 length = static_cast<UINT32>(end - start) - sizeof(UINT32);
  const UINT32 prefix = length + sizeof(UINT32);
  __builtin_memcpy(start, &prefix, sizeof(prefix));
  SetHiiPackageHeader(start + sizeof(UINT32), length, type);
}

}  // namespace bootmanager
