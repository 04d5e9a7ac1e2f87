// The bytes of an emulated program's image.
//
// Images on emulated media (firmware-volume files, files of a file system,
// what a load-file device hands out) are not PE files: they name the program
// that runs when the image is started.
//
//   offset 0  "EMUIMAGE"                      8 bytes
//   offset 8  program name, printable ASCII  1..kMaxProgramName bytes,
//             ended by a zero byte or by the end of the image
//
// Bytes after the zero byte are ignored (padding). Anything else is not an
// image (LoadImage answers EFI_LOAD_ERROR).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

inline constexpr char kImageMarker[8] = {'E', 'M', 'U', 'I', 'M', 'A', 'G', 'E'};
constexpr size_t kMaxProgramName = 128;

std::vector<UINT8> ImageFileBytes(std::string_view program);
// The program an image names; nullopt when the bytes are not an image.
std::optional<std::string> ProgramOfImage(const void* data, UINTN size);

}  // namespace emulator
