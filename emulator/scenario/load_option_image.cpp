/*
 * Converts between the fields of a load option and the little-endian bytes of its variable value.
 * The text overload packs the converted paths into one list and leaves the writing to the overload
 * that takes fields. Reading back takes two steps: ParseLoadOptionImage cuts the value apart
 * without looking inside the path list, and SplitDevicePathList then checks that list node by
 * node.
 */
#include "emulator/scenario/load_option_image.h"

#include "emulator/devicepath/device_path_text.h"
#include "uefi/device_path.h"

namespace emulator {

std::optional<std::vector<UINT8>> LoadOptionImage(const LoadOptionFields& fields) {
  // Checked before the cast below, which would turn a list of 0x10000 bytes into a stored length
  // of 0.
  if (fields.file_path_list.size() > 0xFFFF) return std::nullopt;
  std::vector<UINT8> image;
  for (int i = 0; i < 4; ++i) image.push_back(static_cast<UINT8>(fields.attributes >> (8 * i)));
  const auto length = static_cast<UINT16>(fields.file_path_list.size());
  image.push_back(static_cast<UINT8>(length));
  image.push_back(static_cast<UINT8>(length >> 8));
  for (char16_t c : fields.description) {
    image.push_back(static_cast<UINT8>(c));
    image.push_back(static_cast<UINT8>(c >> 8));
  }
  image.push_back(0);
  image.push_back(0);
  image.insert(image.end(), fields.file_path_list.begin(), fields.file_path_list.end());
  image.insert(image.end(), fields.optional_data.begin(), fields.optional_data.end());
  return image;
}

std::optional<std::vector<UINT8>> LoadOptionImage(UINT32 attributes, std::u16string_view description,
                                                  const std::vector<std::u16string>& device_paths,
                                                  std::span<const UINT8> optional_data) {
  LoadOptionFields fields;
  fields.attributes = attributes;
  fields.description = description;
  for (const std::u16string& text : device_paths) {
    auto path = TextToDevicePath(text);
    if (!path) return std::nullopt;
    fields.file_path_list.insert(fields.file_path_list.end(), path->begin(), path->end());
  }
  fields.optional_data.assign(optional_data.begin(), optional_data.end());
  return LoadOptionImage(fields);
}

std::optional<LoadOptionFields> ParseLoadOptionImage(std::span<const UINT8> value) {
  if (value.size() < 6) return std::nullopt;
  LoadOptionFields fields;
  fields.attributes =
      UINT32{value[0]} | UINT32{value[1]} << 8 | UINT32{value[2]} << 16 | UINT32{value[3]} << 24;
  const size_t path_length = size_t{value[4]} | size_t{value[5]} << 8;
  size_t offset = 6;
  // The description ends at the first zero character that lies wholly inside the value.
  for (;;) {
    // Compares what is left rather than adding to offset. A 6-byte value passes the first check
    // but fails here, so the shortest value accepted has 8 bytes: header and terminator.
    if (value.size() - offset < 2) return std::nullopt;
    const char16_t c = static_cast<char16_t>(value[offset] | value[offset + 1] << 8);
    offset += 2;
    if (c == 0) break;
    fields.description.push_back(c);
  }
  // Can only be checked now, since the list starts wherever the description ended. Bytes left over
  // after it become the optional data, possibly none.
  if (path_length > value.size() - offset) return std::nullopt;
  fields.file_path_list.assign(value.begin() + offset, value.begin() + offset + path_length);
  fields.optional_data.assign(value.begin() + offset + path_length, value.end());
  return fields;
}

std::optional<std::vector<std::vector<UINT8>>> SplitDevicePathList(std::span<const UINT8> list) {
  std::vector<std::vector<UINT8>> paths;
  size_t start = 0;
  size_t offset = 0;
  while (offset < list.size()) {
    // A node header is 4 bytes and its length counts them, so every step moves forward.
    if (list.size() - offset < 4) return std::nullopt;
    const size_t length = size_t{list[offset + 2]} | size_t{list[offset + 3]} << 8;
    if (length < 4 || length > list.size() - offset) return std::nullopt;
    const bool end_entire =
        list[offset] == END_DEVICE_PATH_TYPE && list[offset + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    offset += length;
    if (end_entire) {
      // offset has already passed the end node, so the path keeps its terminator. Nodes of 12, 4
      // and 4 bytes, the last two END_ENTIRE, give paths of 16 and 4 bytes.
      paths.emplace_back(list.begin() + start, list.begin() + offset);
      start = offset;
    }
  }
  // start trails the end when the last nodes were not closed. An empty list passes and gives no
  // paths.
  if (start != list.size()) return std::nullopt;
  return paths;
}

}  // namespace emulator
