/*
 * Converts the PCI part of a board description into configuration space bytes, location text,
 * device-path text and bus numbers. Locations are node lists with the bridges first, so parsing,
 * printing and numbering walk them from the root down. The numbering is a single pass in board
 * order and counts on parents being listed before their children.
 */
#include "emulator/scenario/board_description.h"

#include <cstdio>
#include <map>

namespace emulator::board {
namespace {

// Lowest byte first, as configuration space wants it: class code 0x060400 at 0x09 with width 3
// gives 00, 04, 06 at 0x09 to 0x0B. The caller keeps offset + width inside the space.
void Put(std::array<UINT8, kPciConfigSpaceSize>& space, size_t offset, UINT64 value, int width) {
  for (int i = 0; i < width; ++i) space[offset + i] = static_cast<UINT8>(value >> (8 * i));
}

// Two hex digits, no more.
std::optional<UINT8> HexByte(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  UINT8 value = 0;
  for (char c : text) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return std::nullopt;
    value = static_cast<UINT8>(value * 16 + digit);
  }
  return value;
}

// "1F.2" -> device 0x1F, function 2.
std::optional<PciNode> ParseNode(std::string_view text) {
  if (text.size() != 4 || text[2] != '.') return std::nullopt;
  auto device = HexByte(text.substr(0, 2));
  if (!device || *device > 0x1F || text[3] < '0' || text[3] > '7') return std::nullopt;
  return PciNode{*device, static_cast<UINT8>(text[3] - '0')};
}

}  // namespace

std::array<UINT8, kPciConfigSpaceSize> ConfigSpaceBytes(const PciFunction& function) {
  std::array<UINT8, kPciConfigSpaceSize> space{};
  Put(space, 0x00, function.vendor_id, 2);
  Put(space, 0x02, function.device_id, 2);
  Put(space, 0x08, function.revision, 1);
  Put(space, 0x09, function.class_code, 3);
  Put(space, 0x0E, function.IsBridge() ? 1 : 0, 1);
  // In a bridge's type 1 header these offsets belong to the prefetchable memory window, so the
  // subsystem ids are written for other functions only.
  if (!function.IsBridge()) {
    Put(space, 0x2C, function.subsystem_vendor_id, 2);
    Put(space, 0x2E, function.subsystem_id, 2);
  }
  for (const ConfigPatch& patch : function.config) {
    // The part of a patch that would run past the end of the space is dropped.
    for (size_t i = 0; i < patch.bytes.size() && patch.offset + i < space.size(); ++i)
      space[patch.offset + i] = patch.bytes[i];
  }
  return space;
}

std::optional<std::vector<PciNode>> ParsePciLocation(std::string_view text) {
  // The root bus is always 00: the board has one root bridge.
  if (text.substr(0, 3) != "00:") return std::nullopt;
  text.remove_prefix(3);
  std::vector<PciNode> nodes;
  for (;;) {
    const size_t slash = text.find('/');
    auto node = ParseNode(text.substr(0, slash));
    if (!node) return std::nullopt;
    nodes.push_back(*node);
    // A trailing slash does not end here: it leaves empty text, which ParseNode refuses on the
    // next round.
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return nodes;
}

std::string PciLocationText(const std::vector<PciNode>& location) {
  std::string text = "00:";
  char buffer[8];
  for (size_t i = 0; i < location.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%02X.%u", i == 0 ? "" : "/", location[i].device,
                  unsigned{location[i].function});
    text += buffer;
  }
  return text;
}

std::u16string PciDevicePathText(const std::vector<PciNode>& location) {
  std::string text = "PciRoot(0x0)";
  char buffer[24];
  for (const PciNode& node : location) {
    std::snprintf(buffer, sizeof buffer, "/Pci(0x%X,0x%X)", node.device, unsigned{node.function});
    text += buffer;
  }
  return std::u16string(text.begin(), text.end());
}

}  // namespace emulator::board

namespace emulator {

const board::PciFunction* BoardDescription::FindPci(std::string_view name_or_location) const {
  // A plain name such as "sata" does not parse, which leaves only the name comparison below.
  auto location = board::ParsePciLocation(name_or_location);
  for (const board::PciFunction& function : pci) {
    if (function.name == name_or_location) return &function;
    if (location && function.location == *location) return &function;
  }
  return nullptr;
}

std::vector<NumberedPciFunction> NumberPciBuses(const BoardDescription& board) {
  std::vector<NumberedPciFunction> numbered;
  std::map<std::vector<board::PciNode>, UINT8> secondary;  // bridge location -> its secondary bus
  unsigned next_bus = 1;
  for (const board::PciFunction& function : board.pci) {
    UINT8 bus = 0;
    if (function.location.size() > 1) {
      // The key is the location without its last node, so 00:1C.0/00.0 looks for 00:1C.0. Only
      // bridges already passed are in the map.
      auto parent = secondary.find({function.location.begin(), function.location.end() - 1});
      if (parent == secondary.end()) continue;
      bus = parent->second;
    }
    UINT8 own = 0;
    // Once the bus numbers run out a bridge keeps 0 and gets no map entry, so the functions behind
    // it are left out as well.
    if (function.IsBridge() && next_bus <= 0xFF) {
      own = static_cast<UINT8>(next_bus++);
      secondary[function.location] = own;
    }
    numbered.push_back({&function, bus, own});
  }
  return numbered;
}

}  // namespace emulator
