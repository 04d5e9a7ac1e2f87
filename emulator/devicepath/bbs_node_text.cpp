// The BBS node (type 5, subtype 1) of legacy boot devices: BBS(Type,"Id",Flags).
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

struct DeviceType {
  std::u16string_view name;
  UINT16 value;
};
constexpr DeviceType kDeviceTypes[] = {{u"Floppy", 0x01}, {u"HD", 0x02},  {u"CDROM", 0x03},
                                       {u"PCMCIA", 0x04}, {u"USB", 0x05}, {u"Network", 0x06}};

// Names match exactly, including case. Other text is read as a number, so types outside the table
// can be given too: HD and 0x2 both yield 2.
bool ParseDeviceType(std::u16string_view text, UINT16* out) {
  for (const DeviceType& type : kDeviceTypes)
    if (type.name == text) {
      *out = type.value;
      return true;
    }
  return ParseNumber(text, out);
}

std::u16string DeviceTypeText(UINT16 value) {
  for (const DeviceType& type : kDeviceTypes)
    if (type.value == value) return std::u16string(type.name);
  // A value without a name is written in hex, which ParseDeviceType reads back through its number
  // branch.
  return Hex(value);
}

bool ParseBbs(const NodeParams& p, NodeBuilder& node) {
  UINT16 deviceType, statusFlag;
  std::string description;
  if (!ParseDeviceType(p[0], &deviceType) || !ParseAscii(Unquote(p[1]), &description) ||
      !ParseNumber(p[2], &statusFlag))
    return false;
  // The node stores the flags before the description, while the text gives them last.
  node.U16(deviceType);
  node.U16(statusFlag);
  node.AsciiZ(description);
  return true;
}

std::optional<std::u16string> FormatBbs(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  UINT16 deviceType = r.U16();
  UINT16 statusFlag = r.U16();
  std::optional<std::string_view> description = r.AsciiZ();
  // This test must stay ahead of the loop, which dereferences description without checking it.
  if (!r.AtEnd()) return std::nullopt;
  // Only printable 7-bit text without a quote reads back as the same description.
  for (char c : *description)
    if (c < 0x20 || c > 0x7E || c == '"') return std::nullopt;
  std::u16string quoted = u"\"" + Widen(*description) + u"\"";
  // Display text drops the flags, so parsing it again gives a node with flags 0, whatever the
  // original held.
  if (options.displayOnly) return FormText(u"BBS", {DeviceTypeText(deviceType), quoted});
  return FormText(u"BBS", {DeviceTypeText(deviceType), quoted, Hex(statusFlag)});
}

// Three is an upper bound: BBS(HD,"x") without flags parses as well.
constexpr TextForm kForms[] = {
    {u"BBS", BBS_DEVICE_PATH, BBS_BBS_DP, 3, ParseBbs},
};

constexpr NodeFormat kFormats[] = {
    {BBS_DEVICE_PATH, BBS_BBS_DP, FormatBbs},
};

}  // namespace

std::span<const TextForm> BbsTextForms() { return kForms; }
std::span<const NodeFormat> BbsNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
