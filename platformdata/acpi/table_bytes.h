// A writable view of an ACPI table whose end is known: every read and write
// says whether it fitted, so a table with a short or lying entry is never
// read or changed past its end.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

class TableBytes {
 public:
  TableBytes(VOID* data, UINTN size) : data_(static_cast<UINT8*>(data)), size_(data != nullptr ? size : 0) {}

  UINTN Size() const { return size_; }
  bool Fits(UINTN offset, UINTN length) const { return offset <= size_ && length <= size_ - offset; }

  bool Read8(UINTN offset, UINT8* out) const { return Read(offset, 1, out); }
  bool Read32(UINTN offset, UINT32* out) const { return Read(offset, 4, out); }
  bool Read64(UINTN offset, UINT64* out) const { return Read(offset, 8, out); }
  bool Write8(UINTN offset, UINT8 value) { return Write(offset, 1, value); }
  bool Write16(UINTN offset, UINT16 value) { return Write(offset, 2, value); }
  bool Write32(UINTN offset, UINT32 value) { return Write(offset, 4, value); }
  bool Write64(UINTN offset, UINT64 value) { return Write(offset, 8, value); }
  // True when the four bytes at `offset` are `name`.
  bool HasName(UINTN offset, const CHAR8 name[4]) const {
    if (!Fits(offset, 4)) return false;
    for (UINTN i = 0; i < 4; ++i)
      if (data_[offset + i] != static_cast<UINT8>(name[i])) return false;
    return true;
  }

 private:
  // Little-endian, byte by byte: table fields are not aligned.
  template <typename T>
  bool Read(UINTN offset, UINTN width, T* out) const {
    if (!Fits(offset, width)) return false;
    T value = 0;
    for (UINTN i = 0; i < width; ++i) value |= static_cast<T>(static_cast<T>(data_[offset + i]) << (8 * i));
    *out = value;
    return true;
  }
  bool Write(UINTN offset, UINTN width, UINT64 value) {
    if (!Fits(offset, width)) return false;
    for (UINTN i = 0; i < width; ++i) data_[offset + i] = static_cast<UINT8>(value >> (8 * i));
    return true;
  }

  UINT8* data_;
  UINTN size_;
};

}  // namespace platformdata
