// Frame buffers as PNG pictures (libpng), and back, for what a person sees
// and for tests that look at it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uefi/protocols/graphics_output.h"

namespace emulator {

struct Picture {
  UINT32 width = 0;
  UINT32 height = 0;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;  // rows from the top, width pixels each

  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL& At(UINT32 x, UINT32 y) const { return pixels[UINTN{y} * width + x]; }
};

// Writes `height` rows of `width` pixels, `stride` pixels apart, as an RGB PNG; false when it could not.
bool WritePng(const std::string& path, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels, UINT32 width,
              UINT32 height, UINT32 stride);
std::optional<Picture> ReadPng(const std::string& path);

}  // namespace emulator
