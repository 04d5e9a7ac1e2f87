// A view of bytes whose end is known: the one reader for bytes that come from
// outside this driver (variable values, device paths, tables, protocol
// answers). Every read says whether it fitted, so a length field that claims
// more than the buffer holds turns into a failed read instead of a read past
// the end.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

class ByteView {
 public:
  constexpr ByteView() = default;
  // A null pointer gives an empty view whatever the size.
  ByteView(const void* data, UINTN size)
      : data_(static_cast<const UINT8*>(data)), size_(data == nullptr ? 0 : size) {}

  const UINT8* Data() const { return data_; }
  UINTN Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  // True when `count` bytes starting at `offset` lie inside the view; written
  // so that no sum can wrap around.
  bool Fits(UINTN offset, UINTN count) const { return offset <= size_ && count <= size_ - offset; }

  // Reads a little-endian value of any alignment; false, with *out untouched,
  // when it does not fit.
  template <typename T>
  bool Read(UINTN offset, T* out) const {
    if (!Fits(offset, sizeof(T))) return false;
    __builtin_memcpy(out, data_ + offset, sizeof(T));
    return true;
  }

  // The `size` bytes at `offset`; an empty view when they do not fit.
  ByteView Sub(UINTN offset, UINTN size) const {
    if (!Fits(offset, size)) return ByteView();
    return ByteView(data_ + offset, size);
  }

  // Everything from `offset` to the end; empty when `offset` is past the end.
  ByteView From(UINTN offset) const {
    if (offset > size_) return ByteView();
    return ByteView(data_ + offset, size_ - offset);
  }

 private:
  const UINT8* data_ = nullptr;
  UINTN size_ = 0;
};

}  // namespace bootmanager
