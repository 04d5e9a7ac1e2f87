// Whole texts and whole paths: splitting a text into instances and nodes and finding each
// node's form by name, and walking path bytes node by node within the bytes given.
#include "emulator/devicepath/device_path_text.h"

#include "emulator/devicepath/node_text_form.h"

namespace emulator {
namespace {

using namespace devicepath;

using TextFormFamily = std::span<const TextForm> (*)();
// Searched in this order, and the first form with the name wins.
constexpr TextFormFamily kTextFormFamilies[] = {
    HardwareTextForms, AcpiTextForms,   StorageTextForms, UsbTextForms, NetworkTextForms,
    UartTextForms,     VendorTextForms, MediaTextForms,   BbsTextForms, GenericTextForms,
};

using NodeFormatFamily = std::span<const NodeFormat> (*)();
// Generic nodes have no family here; NodeText turns to GenericNodeText when no format is found or
// the format refuses the data.
constexpr NodeFormatFamily kNodeFormatFamilies[] = {
    HardwareNodeFormats, AcpiNodeFormats,   StorageNodeFormats, UsbNodeFormats, NetworkNodeFormats,
    UartNodeFormats,     VendorNodeFormats, MediaNodeFormats,   BbsNodeFormats,
};

// Names compare exactly, so pciroot(0x0) does not match PciRoot.
const TextForm* FindTextForm(std::u16string_view name) {
  for (TextFormFamily family : kTextFormFamilies)
    for (const TextForm& form : family())
      if (form.name == name) return &form;
  return nullptr;
}

FormatNode FindNodeFormat(UINT8 type, UINT8 subType) {
  for (NodeFormatFamily family : kNodeFormatFamilies)
    for (const NodeFormat& format : family())
      if (format.type == type && format.subType == subType) return format.format;
  return nullptr;
}

bool IsNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// True when `text` has the shape Name(inner): a name of letters and digits, and parentheses
// (outside double quotes) that close exactly at the last character.
bool SplitNodeForm(std::u16string_view text, std::u16string_view* name, std::u16string_view* inner) {
  size_t open = text.find(u'(');
  // The npos test also covers empty text, for which back() would be undefined.
  if (open == 0 || open == std::u16string_view::npos || text.back() != u')') return false;
  for (size_t i = 0; i < open; ++i)
    if (!IsNameChar(text[i])) return false;
  int depth = 0;
  bool quoted = false;
  // The last condition lowers depth as a side effect, on each unquoted closing parenthesis. In
  // A(1)B(2) depth falls to 0 at the first one, before the end, so the text is not a single form.
  for (size_t i = open; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && c == u'(') {
      ++depth;
    } else if (!quoted && c == u')' && --depth == 0 && i + 1 != text.size()) {
      return false;
    }
  }
  if (depth != 0 || quoted) return false;
  *name = text.substr(0, open);
  *inner = text.substr(open + 1, text.size() - open - 2);
  return true;
}

// A file-path node holding `text` and its terminator.
std::optional<std::vector<UINT8>> FilePathNode(std::u16string_view text) {
  NodeBuilder node(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP);
  node.Wide(text);
  node.U16(0);
  return node.Finish();
}

std::optional<std::vector<UINT8>> ParseNodeText(std::u16string_view text) {
  std::u16string_view name, inner;
  if (!SplitNodeForm(text, &name, &inner)) return FilePathNode(text);
  // An unknown name is no error: with no form named Foo, Foo(1) becomes a file-path node, while
  // PciRoot(0x0,0x1) has two parameters where one is allowed and gives nullopt.
  const TextForm* form = FindTextForm(name);
  if (form == nullptr) return FilePathNode(text);
  NodeParams params(inner);
  // For the forms of GenericTextForms the kind given here is provisional; their parsers replace it
  // through SetKind.
  NodeBuilder node(form->type, form->subType);
  if (params.Count() > form->maxParams || !form->parse(params, node)) return std::nullopt;
  return node.Finish();
}

void AppendEndNode(std::vector<UINT8>& path, UINT8 subType) {
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, subType, static_cast<UINT8>(END_DEVICE_PATH_LENGTH), 0});
}

bool IsEndNode(UINT8 type, UINT8 subType, UINT8 endSubType) {
  // The mask drops the top bit, so types 0x7F and 0xFF both count as end nodes.
  return (type & 0x7F) == END_DEVICE_PATH_TYPE && subType == endSubType;
}

std::u16string NodeText(const NodeView& node, TextOptions options) {
  // Only DeviceNodeToText gets here with an end node, since DevicePathToText handles both kinds
  // itself.
  if (IsEndNode(node.type, node.subType, END_ENTIRE_DEVICE_PATH_SUBTYPE)) return u"";
  if (IsEndNode(node.type, node.subType, END_INSTANCE_DEVICE_PATH_SUBTYPE)) return u",";
  if (FormatNode format = FindNodeFormat(node.type, node.subType))
    if (std::optional<std::u16string> text = format(node, options)) return *text;
  return GenericNodeText(node);
}

// The node at `offset`; nullopt when its header or its length does not fit the bytes.
std::optional<NodeView> NodeAt(std::span<const UINT8> bytes, size_t offset) {
  // The offset is checked first so that the subtraction cannot wrap.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return std::nullopt;
  const size_t length = static_cast<size_t>(bytes[offset + 2] | bytes[offset + 3] << 8);
  // A length below 4 would make length - 4 wrap. Length bytes 0x0C 0x00 mean 12: a 4-byte header
  // and 8 bytes of data.
  if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > bytes.size() - offset) return std::nullopt;
  return NodeView{bytes[offset], bytes[offset + 1], bytes.subspan(offset + 4, length - 4)};
}

}  // namespace

std::optional<std::vector<uint8_t>> TextToDevicePath(std::u16string_view text) {
  std::vector<UINT8> path;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  // One extra step past the last character closes the final node through the same branch as a
  // separator does.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'\0';
    const bool atEnd = i == text.size();
    // Separators count only outside parentheses; quotes only inside them.
    if (atEnd || (depth == 0 && (c == u'/' || c == u','))) {
      // Empty pieces add no node, so doubled slashes collapse and empty text yields just the
      // END_ENTIRE node.
      if (i > start) {
        std::optional<std::vector<UINT8>> node = ParseNodeText(text.substr(start, i - start));
        if (!node) return std::nullopt;
        path.insert(path.end(), node->begin(), node->end());
      }
      if (c == u',' && !atEnd) AppendEndNode(path, END_INSTANCE_DEVICE_PATH_SUBTYPE);
      start = i + 1;
    } else if (c == u'"' && depth > 0) {
      quoted = !quoted;
    } else if (!quoted && c == u'(') {
      // A parenthesis that is never closed keeps depth above 0, so later separators do not count:
      // Pci(0x1/Foo stays one piece and becomes one file-path node.
      ++depth;
    } else if (!quoted && c == u')' && depth > 0) {
      --depth;
    }
  }
  AppendEndNode(path, END_ENTIRE_DEVICE_PATH_SUBTYPE);
  return path;
}

std::optional<std::vector<uint8_t>> TextToDeviceNode(std::u16string_view text) {
  // Without this test empty text would become a file-path node with just a terminator. Separators
  // mean nothing here: A/B becomes one file-path node.
  if (text.empty()) return std::nullopt;
  return ParseNodeText(text);
}

std::optional<std::u16string> DevicePathToText(std::span<const uint8_t> path, bool displayOnly,
                                               bool allowShortcuts) {
  const TextOptions options{displayOnly, allowShortcuts};
  std::u16string text;
  bool instanceStart = true;
  size_t offset = 0;
  while (true) {
    // Stops at the first node that is malformed or runs past the bytes: no end, no text.
    std::optional<NodeView> node = NodeAt(path, offset);
    if (!node) return std::nullopt;
    // Bytes after END_ENTIRE are not looked at.
    if (IsEndNode(node->type, node->subType, END_ENTIRE_DEVICE_PATH_SUBTYPE)) return text;
    if (IsEndNode(node->type, node->subType, END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
      text += u',';
      instanceStart = true;
    } else {
      if (!instanceStart) text += u'/';
      text += NodeText(*node, options);
      instanceStart = false;
    }
    // NodeAt accepts no node below 4 bytes, so the offset grows each time and the walk ends.
    offset += 4 + node->data.size();
  }
}

std::optional<std::u16string> DeviceNodeToText(std::span<const uint8_t> node, bool displayOnly,
                                               bool allowShortcuts) {
  // Bytes after the first node are ignored.
  std::optional<NodeView> view = NodeAt(node, 0);
  if (!view) return std::nullopt;
  return NodeText(*view, TextOptions{displayOnly, allowShortcuts});
}

}  // namespace emulator
