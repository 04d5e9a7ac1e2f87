// The pieces every node family uses to describe its text forms: the parameters of a node
// text, a builder for node data, a bounded reader over node data, and the tables by which
// device_path_text.cpp finds a family's parser (by name) and formatter (by type/subtype).
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator::devicepath {

struct TextOptions {
  bool displayOnly;
  bool allowShortcuts;
};

// The parameters of "Name(a, b,c)": `inner` is "a, b,c", split at commas outside nested
// parentheses and double quotes, each part trimmed of spaces. "Name()" has none.
class NodeParams {
 public:
  explicit NodeParams(std::u16string_view inner);
  size_t Count() const { return items_.size(); }
  // Empty for a parameter that is absent.
  std::u16string_view operator[](size_t index) const {
    return index < items_.size() ? items_[index] : std::u16string_view{};
  }

 private:
  std::vector<std::u16string_view> items_;
};

// The bytes of one node after its 4-byte header, little-endian, and the node's kind.
class NodeBuilder {
 public:
  NodeBuilder(UINT8 type, UINT8 subType) : type_(type), subType_(subType) {}
  void SetKind(UINT8 type, UINT8 subType) {
    type_ = type;
    subType_ = subType;
  }
  void U8(UINT8 value) { data_.push_back(value); }
  void U16(UINT16 value) { Little(value, 2); }
  void U32(UINT32 value) { Little(value, 4); }
  void U64(UINT64 value) { Little(value, 8); }
  void Guid(const EFI_GUID& guid);
  void Bytes(std::span<const UINT8> bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  void AsciiZ(std::string_view text);   // with its terminator
  void Wide(std::u16string_view text);  // no terminator

  // Header and data; nullopt when the node would not fit its 16-bit length.
  std::optional<std::vector<UINT8>> Finish() const;

 private:
  void Little(UINT64 value, int bytes);

  UINT8 type_;
  UINT8 subType_;
  std::vector<UINT8> data_;
};

// Reads node data front to back. A read past the end yields zeros and marks the reader
// failed, so a formatter reads its whole layout and then checks AtEnd() once.
class DataReader {
 public:
  explicit DataReader(std::span<const UINT8> data) : data_(data) {}
  UINT8 U8() { return static_cast<UINT8>(Little(1)); }
  UINT16 U16() { return static_cast<UINT16>(Little(2)); }
  UINT32 U32() { return static_cast<UINT32>(Little(4)); }
  UINT64 U64() { return Little(8); }
  EFI_GUID Guid();
  std::span<const UINT8> Bytes(size_t count);
  std::span<const UINT8> Rest();
  // A zero-terminated 8-bit string; fails when no terminator lies within the data.
  std::optional<std::string_view> AsciiZ();
  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && offset_ == data_.size(); }

 private:
  UINT64 Little(size_t bytes);

  std::span<const UINT8> data_;
  size_t offset_ = 0;
  bool ok_ = true;
};

// Builds the data of a node from its parameters; false when they do not parse.
using ParseNodeData = bool (*)(const NodeParams& params, NodeBuilder& node);

struct TextForm {
  std::u16string_view name;
  UINT8 type;
  UINT8 subType;
  size_t maxParams;
  ParseNodeData parse;
};

struct NodeView {
  UINT8 type;
  UINT8 subType;
  std::span<const UINT8> data;  // after the header
};

// The text of a node; nullopt when its data does not fit the layout of its kind.
using FormatNode = std::optional<std::u16string> (*)(const NodeView& node, TextOptions options);

struct NodeFormat {
  UINT8 type;
  UINT8 subType;
  FormatNode format;
};

// "Name(a,b)".
std::u16string FormText(std::u16string_view name, std::initializer_list<std::u16string> params);

// Each family's forms, in the files named after the family.
std::span<const TextForm> HardwareTextForms();
std::span<const NodeFormat> HardwareNodeFormats();
std::span<const TextForm> AcpiTextForms();
std::span<const NodeFormat> AcpiNodeFormats();
std::span<const TextForm> StorageTextForms();
std::span<const NodeFormat> StorageNodeFormats();
std::span<const TextForm> UsbTextForms();
std::span<const NodeFormat> UsbNodeFormats();
std::span<const TextForm> NetworkTextForms();
std::span<const NodeFormat> NetworkNodeFormats();
std::span<const TextForm> UartTextForms();
std::span<const NodeFormat> UartNodeFormats();
std::span<const TextForm> VendorTextForms();
std::span<const NodeFormat> VendorNodeFormats();
std::span<const TextForm> MediaTextForms();
std::span<const NodeFormat> MediaNodeFormats();
std::span<const TextForm> BbsTextForms();
std::span<const NodeFormat> BbsNodeFormats();
std::span<const TextForm> GenericTextForms();

// Path(Type,SubType,HexData): the form of every node no family knows.
std::u16string GenericNodeText(const NodeView& node);

}  // namespace emulator::devicepath
