/*
 * Writes and reads the marker-plus-name form of an image; the writer checks nothing, so the
 * reader's rules on length and characters decide whether its result counts as an image.
 */
#include "emulator/core/program_image.h"

#include <cstring>

namespace emulator {

std::vector<UINT8> ImageFileBytes(std::string_view program) {
  std::vector<UINT8> bytes(kImageMarker, kImageMarker + sizeof(kImageMarker));
  bytes.insert(bytes.end(), program.begin(), program.end());
  bytes.push_back(0);
  return bytes;
}

std::optional<std::string> ProgramOfImage(const void* data, UINTN size) {
  if (data == nullptr || size <= sizeof(kImageMarker)) return std::nullopt;
  const auto* bytes = static_cast<const UINT8*>(data);
  if (std::memcmp(bytes, kImageMarker, sizeof(kImageMarker)) != 0) return std::nullopt;
  std::string name;
  for (UINTN i = sizeof(kImageMarker); i < size && bytes[i] != 0; ++i) {
    // The length is tested before the append, so 128 characters pass and a 129th makes the bytes
    // no image.
    if (bytes[i] < 0x20 || bytes[i] > 0x7E || name.size() == kMaxProgramName) return std::nullopt;
    name.push_back(static_cast<char>(bytes[i]));
  }
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace emulator
