// Hardware nodes (type 1): Pci, PcCard, MemoryMapped, Ctrl, BMC. VenHw is with the other
// vendor nodes.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

constexpr UINT8 HW_BMC_DP = 0x06;

// Pci(Device,Function); the node stores the function first.
bool ParsePci(const NodeParams& p, NodeBuilder& node) {
  // An absent parameter comes out of NodeParams as empty text, and empty text counts as 0 in
  // ParseNumber, so a shorter text such as Pci(0x1F) names function 0.
  UINT8 device, function;
  if (!ParseNumber(p[0], &device) || !ParseNumber(p[1], &function)) return false;
  node.U8(function);
  node.U8(device);
  return true;
}

// Reads the two bytes in stored order, then prints them swapped: data 00 1F gives Pci(0x1F,0x0).
std::optional<std::u16string> FormatPci(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT8 function = r.U8();
  UINT8 device = r.U8();
  // AtEnd() fails on missing bytes as well as on surplus ones, so data of 1 or 3 bytes has no Pci
  // text.
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Pci", {Hex(device), Hex(function)});
}

bool ParsePcCard(const NodeParams& p, NodeBuilder& node) {
  UINT8 function;
  if (!ParseNumber(p[0], &function)) return false;
  node.U8(function);
  return true;
}

std::optional<std::u16string> FormatPcCard(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT8 function = r.U8();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"PcCard", {Hex(function)});
}

// Fields go out in text order, 4 + 8 + 8 = 20 bytes, and FormatMemoryMapped must read the same
// widths in the same order.
bool ParseMemoryMapped(const NodeParams& p, NodeBuilder& node) {
  UINT32 memoryType;
  UINT64 start, end;
  if (!ParseNumber(p[0], &memoryType) || !ParseNumber(p[1], &start) || !ParseNumber(p[2], &end)) return false;
  node.U32(memoryType);
  node.U64(start);
  node.U64(end);
  return true;
}

std::optional<std::u16string> FormatMemoryMapped(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT32 memoryType = r.U32();
  UINT64 start = r.U64();
  UINT64 end = r.U64();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"MemoryMapped", {Hex(memoryType), Hex(start), Hex(end)});
}

bool ParseCtrl(const NodeParams& p, NodeBuilder& node) {
  UINT32 controller;
  if (!ParseNumber(p[0], &controller)) return false;
  node.U32(controller);
  return true;
}

std::optional<std::u16string> FormatCtrl(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT32 controller = r.U32();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Ctrl", {Hex(controller)});
}

// The 8-byte address follows the single type byte directly. NodeBuilder appends bytes without
// padding, so the data is 9 bytes long and the address is unaligned, which is why both directions
// work bytewise.
bool ParseBmc(const NodeParams& p, NodeBuilder& node) {
  UINT8 interfaceType;
  UINT64 address;
  if (!ParseNumber(p[0], &interfaceType) || !ParseNumber(p[1], &address)) return false;
  node.U8(interfaceType);
  node.U64(address);
  return true;
}

std::optional<std::u16string> FormatBmc(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT8 interfaceType = r.U8();
  UINT64 address = r.U64();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"BMC", {Hex(interfaceType), Hex(address)});
}

// The number in each row is the highest parameter count of the form and has to match the indexes
// its parser uses, for example 3 for p[0] to p[2] in ParseMemoryMapped.
constexpr TextForm kForms[] = {
    {u"Pci", HARDWARE_DEVICE_PATH, HW_PCI_DP, 2, ParsePci},
    {u"PcCard", HARDWARE_DEVICE_PATH, HW_PCCARD_DP, 1, ParsePcCard},
    {u"MemoryMapped", HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, 3, ParseMemoryMapped},
    {u"Ctrl", HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, 1, ParseCtrl},
    {u"BMC", HARDWARE_DEVICE_PATH, HW_BMC_DP, 2, ParseBmc},
};

// Holds the same type and subtype pairs as kForms, so each node that gets a name here has a parser
// for that name.
constexpr NodeFormat kFormats[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, FormatPci},
    {HARDWARE_DEVICE_PATH, HW_PCCARD_DP, FormatPcCard},
    {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, FormatMemoryMapped},
    {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, FormatCtrl},
    {HARDWARE_DEVICE_PATH, HW_BMC_DP, FormatBmc},
};

}  // namespace

// The spans refer to constexpr arrays at namespace scope, so they stay valid for the whole run of
// the program.
std::span<const TextForm> HardwareTextForms() { return kForms; }
std::span<const NodeFormat> HardwareNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
