/*
 * Turns a boot's list of started images into one flat byte record and back, so encoder and decoder
 * must name the same fields in the same order, and the decoder accepts a record only whole.
 */
#include "emulator/scenario/started_images.h"

#include "emulator/runtime/byte_stream.h"

namespace emulator {

std::vector<UINT8> EncodeStartedImages(const std::vector<StartedImage>& images) {
  ByteWriter writer;
  writer.U64(images.size());
  for (const StartedImage& image : images) {
    writer.Text(image.program);
    writer.Text(image.parent);
    writer.Text(image.device_path);
    writer.Text(image.file_path);
    writer.Blob(image.load_options);
    writer.U64(image.time_us);
    writer.U8(image.finished ? 1 : 0);
    writer.U64(image.status);
  }
  return std::move(writer.Result());
}

std::optional<std::vector<StartedImage>> DecodeStartedImages(std::span<const UINT8> bytes) {
  ByteReader reader(bytes);
  UINT64 count = 0;
  if (!reader.U64(&count)) return std::nullopt;
  std::vector<StartedImage> images;
  // Each record takes more than one byte, so a count beyond the bytes left is a lie.
  if (count > reader.Remaining()) return std::nullopt;
  for (UINT64 i = 0; i < count; ++i) {
    StartedImage image;
    UINT8 finished = 0;
    // Single read results go unchecked because the Ok() test below covers the whole record before
    // it is kept.
    reader.Text(&image.program);
    reader.Text(&image.parent);
    reader.Text(&image.device_path);
    reader.Text(&image.file_path);
    reader.Blob(&image.load_options);
    reader.U64(&image.time_us);
    reader.U8(&finished);
    reader.U64(&image.status);
    if (!reader.Ok()) return std::nullopt;
    image.finished = finished != 0;
    images.push_back(std::move(image));
  }
  // Bytes left over mean the writer and reader disagree about the layout, so the whole list is
  // refused.
  if (!reader.AtEnd()) return std::nullopt;
  return images;
}

}  // namespace emulator
