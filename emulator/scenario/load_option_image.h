// EFI_LOAD_OPTION values (Boot####, Driver####) built for scenarios and read
// back for people.
//
//   offset 0  UINT32 Attributes
//          4  UINT16 FilePathListLength
//          6  CHAR16 Description[]        terminated
//          .  FilePathList                FilePathListLength bytes: whole paths back to back,
//                                         each closed by END_ENTIRE
//          .  OptionalData                the rest
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
constexpr UINT32 LOAD_OPTION_HIDDEN = 0x00000008;
constexpr UINT32 LOAD_OPTION_CATEGORY_APP = 0x00000100;

struct LoadOptionFields {
  UINT32 attributes = LOAD_OPTION_ACTIVE;
  std::u16string description;
  std::vector<UINT8> file_path_list;  // packed list of whole device paths
  std::vector<UINT8> optional_data;
};

// The variable value. A path list longer than a UINT16 can count gives nothing.
std::optional<std::vector<UINT8>> LoadOptionImage(const LoadOptionFields& fields);

// The same, with each device path given as text; nothing when a text does
// not convert or the list is too long.
std::optional<std::vector<UINT8>> LoadOptionImage(UINT32 attributes, std::u16string_view description,
                                                  const std::vector<std::u16string>& device_paths,
                                                  std::span<const UINT8> optional_data = {});

// Reads a value back; nothing when the description has no terminator or the
// path list runs past the value.
std::optional<LoadOptionFields> ParseLoadOptionImage(std::span<const UINT8> value);

// The whole paths of a packed list; nothing when a node is shorter than its
// header, runs past the list, or the list does not end with END_ENTIRE.
std::optional<std::vector<std::vector<UINT8>>> SplitDevicePathList(std::span<const UINT8> list);

}  // namespace emulator
