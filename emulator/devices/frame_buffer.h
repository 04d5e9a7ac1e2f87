// The frame buffer of the emulated display and the four Blt operations of
// EFI_GRAPHICS_OUTPUT_PROTOCOL on it.
//
// Blt checks every rectangle against the screen before it touches a pixel:
// a zero width or height, a rectangle that leaves the screen, a missing
// BltBuffer or an unknown operation is EFI_INVALID_PARAMETER. Delta is the
// byte length of one BltBuffer row, Width pixels when 0. Video-to-video
// copies may overlap.
#pragma once

#include <vector>

#include "uefi/protocols/graphics_output.h"

namespace emulator {

class FrameBuffer {
 public:
  // Room for the largest mode; the current size is set by Resize.
  explicit FrameBuffer(UINTN capacity_pixels) : pixels_(capacity_pixels) {}

  // Takes the size of a new mode and blanks the screen to black.
  void Resize(UINT32 width, UINT32 height);
  UINT32 Width() const { return width_; }
  UINT32 Height() const { return height_; }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixels() { return pixels_.data(); }
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Pixels() const { return pixels_.data(); }
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& At(UINT32 x, UINT32 y) const { return pixels_[UINTN{y} * width_ + x]; }

  EFI_STATUS Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer, EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation,
                 UINTN source_x, UINTN source_y, UINTN destination_x, UINTN destination_y, UINTN width,
                 UINTN height, UINTN delta);

 private:
  bool Fits(UINTN x, UINTN y, UINTN width, UINTN height) const;

  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels_;
  UINT32 width_ = 0;
  UINT32 height_ = 0;
};

}  // namespace emulator
