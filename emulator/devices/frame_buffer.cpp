/*
 * Keeps the screen as one row-major pixel array and copies rectangles into, out of and within it.
 * Resize sets the width that also serves as the row stride, so pixel (x, y) sits at index y *
 * width_ + x. Blt passes each screen rectangle through Fits before it forms such an index.
 */
#include "emulator/devices/frame_buffer.h"

#include <algorithm>
#include <cstring>

namespace emulator {

// Only the size fields change and the vector keeps its length, so width * height must stay within
// the capacity given to the constructor. The whole capacity is blanked, not just the new mode's
// part.
void FrameBuffer::Resize(UINT32 width, UINT32 height) {
  width_ = width;
  height_ = height;
  std::fill(pixels_.begin(), pixels_.end(), EFI_GRAPHICS_OUTPUT_BLT_PIXEL{0, 0, 0, 0});
}

// The size tests must come first: width_ - width would wrap if width were larger. On an
// 800-pixel-wide screen a width of 100 allows x up to 700.
bool FrameBuffer::Fits(UINTN x, UINTN y, UINTN width, UINTN height) const {
  // Written so that no sum can wrap around.
  return width <= width_ && height <= height_ && x <= width_ - width && y <= height_ - height;
}

EFI_STATUS FrameBuffer::Blt(EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                            EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN source_x, UINTN source_y,
                            UINTN destination_x, UINTN destination_y, UINTN width, UINTN height,
                            UINTN delta) {
  if (operation >= EfiGraphicsOutputBltOperationMax || width == 0 || height == 0)
    return EFI_INVALID_PARAMETER;
  if (operation != EfiBltVideoToVideo && buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (delta == 0) delta = width * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
  auto* bytes = reinterpret_cast<UINT8*>(buffer);
  // y advances by delta bytes and x by whole pixels, so a caller can address a small rectangle
  // inside a wider bitmap.
  auto buffer_row = [&](UINTN x, UINTN y) {
    return reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(bytes + y * delta) + x;
  };
  const UINTN row_bytes = width * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
  switch (operation) {
    case EfiBltVideoFill: {
      if (!Fits(destination_x, destination_y, width, height)) return EFI_INVALID_PARAMETER;
      // A fill reads just the first pixel of the buffer; delta plays no part.
      EFI_GRAPHICS_OUTPUT_BLT_PIXEL color = *buffer;
      for (UINTN y = 0; y < height; ++y) {
        auto* row = &pixels_[(destination_y + y) * width_ + destination_x];
        std::fill(row, row + width, color);
      }
      return EFI_SUCCESS;
    }
    case EfiBltVideoToBltBuffer:
      if (!Fits(source_x, source_y, width, height)) return EFI_INVALID_PARAMETER;
      for (UINTN y = 0; y < height; ++y)
        std::memcpy(buffer_row(destination_x, destination_y + y),
                    &pixels_[(source_y + y) * width_ + source_x], row_bytes);
      return EFI_SUCCESS;
    case EfiBltBufferToVideo:
      if (!Fits(destination_x, destination_y, width, height)) return EFI_INVALID_PARAMETER;
      for (UINTN y = 0; y < height; ++y)
        std::memcpy(&pixels_[(destination_y + y) * width_ + destination_x],
                    buffer_row(source_x, source_y + y), row_bytes);
      return EFI_SUCCESS;
    case EfiBltVideoToVideo: {
      if (!Fits(source_x, source_y, width, height) || !Fits(destination_x, destination_y, width, height))
        return EFI_INVALID_PARAMETER;
      // Copy rows in the order that never overwrites a row before it is read.
      bool downwards = destination_y > source_y;
      for (UINTN i = 0; i < height; ++i) {
        // Moving rows 0-9 down to row 2 starts with row 9; starting with row 0 would overwrite row
        // 2 before it was copied.
        UINTN y = downwards ? height - 1 - i : i;
        // With equal source and destination rows the two spans can overlap within one row, which
        // memcpy does not allow.
        std::memmove(&pixels_[(destination_y + y) * width_ + destination_x],
                     &pixels_[(source_y + y) * width_ + source_x], row_bytes);
      }
      return EFI_SUCCESS;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
}

}  // namespace emulator
