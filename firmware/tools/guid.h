// GUIDs as the host tools hold them: the 16 bytes in their stored order, with
// the registry text form for messages and command lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace firmware {

struct Guid {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const Guid&) const = default;
  auto operator<=>(const Guid&) const = default;
};

// "8C8CE578-8A3D-4F1C-9935-896185C32DD3" to its stored bytes (the first three
// fields little-endian); nullopt when the text is not of that form.
std::optional<Guid> ParseGuid(std::string_view text);
// "GUID,GUID,..." (at least one); nullopt when any entry is not a GUID.
std::optional<std::vector<Guid>> ParseGuidList(std::string_view text);
std::string FormatGuid(const Guid& guid);
Guid ReadGuid(const uint8_t* at);

}  // namespace firmware
