// Nodes by number: Path(Type,SubType,HexData) and the per-type forms HardwarePath, AcpiPath,
// Msg, MediaPath and BbsPath (SubType,HexData). Path() is also the text of every node that no
// family formats.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

// An end node in the middle of a text would cut the path short; such text is refused.
bool IsEndKind(UINT8 type, UINT8 subType) {
  return (type & 0x7F) == END_DEVICE_PATH_TYPE &&
         (subType == END_INSTANCE_DEVICE_PATH_SUBTYPE || subType == END_ENTIRE_DEVICE_PATH_SUBTYPE);
}

bool ParseKindAndData(UINT8 type, std::u16string_view subTypeText, std::u16string_view dataText,
                      NodeBuilder& node) {
  UINT8 subType;
  std::vector<UINT8> data;
  if (subTypeText.empty() || !ParseNumber(subTypeText, &subType) || IsEndKind(type, subType) ||
      !ParseHexBytes(dataText, &data))
    return false;
  node.SetKind(type, subType);
  node.Bytes(data);
  return true;
}

bool ParsePath(const NodeParams& p, NodeBuilder& node) {
  UINT8 type;
  if (p[0].empty() || !ParseNumber(p[0], &type)) return false;
  return ParseKindAndData(type, p[1], p[2], node);
}

template <UINT8 kType>
bool ParseTypedPath(const NodeParams& p, NodeBuilder& node) {
  return ParseKindAndData(kType, p[0], p[1], node);
}

constexpr TextForm kForms[] = {
    {u"Path", 0, 0, 3, ParsePath},
    {u"HardwarePath", HARDWARE_DEVICE_PATH, 0, 2, ParseTypedPath<HARDWARE_DEVICE_PATH>},
    {u"AcpiPath", ACPI_DEVICE_PATH, 0, 2, ParseTypedPath<ACPI_DEVICE_PATH>},
    {u"Msg", MESSAGING_DEVICE_PATH, 0, 2, ParseTypedPath<MESSAGING_DEVICE_PATH>},
    {u"MediaPath", MEDIA_DEVICE_PATH, 0, 2, ParseTypedPath<MEDIA_DEVICE_PATH>},
    {u"BbsPath", BBS_DEVICE_PATH, 0, 2, ParseTypedPath<BBS_DEVICE_PATH>},
};

}  // namespace

std::span<const TextForm> GenericTextForms() { return kForms; }

std::u16string GenericNodeText(const NodeView& node) {
  if (node.data.empty()) return FormText(u"Path", {Hex(node.type), Hex(node.subType)});
  return FormText(u"Path", {Hex(node.type), Hex(node.subType), HexBytes(node.data)});
}

}  // namespace emulator::devicepath
