/*
 * Saves text screens, raw bytes and frame buffers, with both text files going through WriteBytes,
 * which replaces an existing file.
 */
#include "emulator/devices/screen_files.h"

#include <fstream>
#include <string>

#include "emulator/devices/png_image.h"

namespace emulator {

bool WriteBytes(std::string_view bytes, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and the write does nothing, so that also
  // ends as false here.
  return static_cast<bool>(out);
}

bool WriteTextScreen(const TextScreen& screen, const std::filesystem::path& folder, std::string_view stem) {
  std::string name(stem);
  // The transcript is not attempted when the grid could not be written.
  return WriteBytes(screen.Text(), folder / (name + "-screen.txt")) &&
         WriteBytes(Utf8(screen.Transcript()), folder / (name + "-transcript.txt"));
}

bool WriteFrameBufferPng(const FrameBuffer& frame, const std::filesystem::path& path) {
  if (frame.Width() == 0 || frame.Height() == 0) return false;
  return WritePng(path.string(), frame.Pixels(), frame.Width(), frame.Height(), frame.Width());
}

}  // namespace emulator
