// A view of bytes whose end is known. Every read says whether it fitted, so
// data that came from outside (protocol answers, firmware files, hand-off
// blocks) is never read past its end.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr ByteView(const VOID* data, UINTN size) : data_(static_cast<const UINT8*>(data)), size_(size) {}

  constexpr UINTN Size() const { return size_; }
  constexpr const UINT8* Data() const { return data_; }
  constexpr bool Fits(UINTN offset, UINTN length) const { return offset <= size_ && length <= size_ - offset; }

  bool Read8(UINTN offset, UINT8* out) const {
    if (!Fits(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }
  bool Read16(UINTN offset, UINT16* out) const {
    if (!Fits(offset, 2)) return false;
    *out = static_cast<UINT16>(data_[offset] | (data_[offset + 1] << 8));
    return true;
  }
  bool Read32(UINTN offset, UINT32* out) const {
    if (!Fits(offset, 4)) return false;
    *out = 0;
    for (UINTN i = 0; i < 4; ++i) *out |= static_cast<UINT32>(data_[offset + i]) << (8 * i);
    return true;
  }
  // The part [offset, offset + length), empty when it does not fit.
  ByteView Sub(UINTN offset, UINTN length) const {
    return Fits(offset, length) ? ByteView(data_ + offset, length) : ByteView();
  }

 private:
  const UINT8* data_ = nullptr;
  UINTN size_ = 0;
};

}  // namespace platformdata
