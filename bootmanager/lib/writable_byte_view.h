// A writable view of bytes whose end is known, for tables that this driver
// fills in memory that another component owns (the legacy BIOS's BBS table,
// its tables in the legacy region). Every access says whether it fitted, so
// an offset taken from outside input cannot move a write past the end.
#pragma once

#include "lib/byte_view.h"

namespace bootmanager {

class WritableByteView {
 public:
  constexpr WritableByteView() = default;
  // A null pointer gives an empty view whatever the size.
  WritableByteView(void* data, UINTN size) : data_(static_cast<UINT8*>(data)), size_(data == nullptr ? 0 : size) {}

  UINT8* Data() const { return data_; }
  UINTN Size() const { return size_; }

  bool Fits(UINTN offset, UINTN count) const { return offset <= size_ && count <= size_ - offset; }

  template <typename T>
  bool Read(UINTN offset, T* out) const {
    if (!Fits(offset, sizeof(T))) return false;
    __builtin_memcpy(out, data_ + offset, sizeof(T));
    return true;
  }
  // A little-endian value of any alignment; false, with nothing written,
  // when it does not fit.
  template <typename T>
  bool Write(UINTN offset, T value) const {
    if (!Fits(offset, sizeof(T))) return false;
    __builtin_memcpy(data_ + offset, &value, sizeof(T));
    return true;
  }

  // The `size` bytes at `offset`; an empty view when they do not fit.
  WritableByteView Sub(UINTN offset, UINTN size) const {
    if (!Fits(offset, size)) return WritableByteView();
    return WritableByteView(data_ + offset, size);
  }

 private:
  UINT8* data_ = nullptr;
  UINTN size_ = 0;
};

}  // namespace bootmanager
