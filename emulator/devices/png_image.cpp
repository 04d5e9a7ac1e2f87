/*
 * Converts between frame-buffer pixel arrays and PNG files through libpng's simplified API. Both
 * directions pass through a tightly packed buffer of three bytes per pixel, red first, and a
 * failure shows only in the return value.
 */
#include "emulator/devices/png_image.h"

#include <png.h>

#include <cstring>

namespace emulator {

bool WritePng(const std::string& path, const EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels, UINT32 width,
              UINT32 height, UINT32 stride) {
  if (pixels == nullptr || width == 0 || height == 0 || stride < width) return false;
  // The reserved byte of a frame-buffer pixel is no alpha: the picture is opaque RGB.
  std::vector<UINT8> rgb(UINTN{width} * height * 3);
  for (UINT32 y = 0; y < height; ++y) {
    for (UINT32 x = 0; x < width; ++x) {
      // The source index steps by stride, the packed one by width: with width 2 and stride 4,
      // pixel (1, 1) is read at index 5 and written at byte 9.
      const auto& p = pixels[UINTN{y} * stride + x];
      UINT8* out = &rgb[(UINTN{y} * width + x) * 3];
      out[0] = p.Red;
      out[1] = p.Green;
      out[2] = p.Blue;
    }
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return written;
}

std::optional<Picture> ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
  image.format = PNG_FORMAT_RGB;
  std::vector<UINT8> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.resize(UINTN{image.width} * image.height);
  // The pixel starts with blue, so file bytes 10, 20, 30 become blue 30, green 20, red 10.
  for (UINTN i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3], 0};
  png_image_free(&image);
  return picture;
}

}  // namespace emulator
