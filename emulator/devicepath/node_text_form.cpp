/*
 * Splits node text into parameters and moves node fields into and out of little-endian bytes. On
 * the way in, NodeParams cuts the text between the parentheses into views, a parser appends its
 * fields to a NodeBuilder, and Finish() puts the 4-byte header in front. On the way out, a
 * DataReader takes the fields in the same order and FormText joins their texts. A failed read
 * sticks in the reader, so one check after the last read covers them all. Parameters and the spans
 * or strings read from node data point into the caller's memory, which must outlive them.
 */
#include "emulator/devicepath/node_text_form.h"

#include <cstring>

namespace emulator::devicepath {
namespace {

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

NodeParams::NodeParams(std::u16string_view inner) {
  // Without this early return, blank text would reach the final push_back and count as one empty
  // parameter.
  if (Trim(inner).empty()) return;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    char16_t c = inner[i];
    if (c == u'"') {
      // Quotes toggle a state in which commas and parentheses are plain text. The quote marks stay
      // in the parameter: a(1,2),"x,y" splits into a(1,2) and "x,y".
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (c == u',' && depth == 0) {
      items_.push_back(Trim(inner.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The last part has no comma after it and is added here, even when empty: "a," gives two
  // parameters.
  items_.push_back(Trim(inner.substr(start)));
}

void NodeBuilder::Little(UINT64 value, int bytes) {
  // Lowest byte first: 0x1234 in 2 bytes is appended as 34 12.
  for (int i = 0; i < bytes; ++i) data_.push_back(static_cast<UINT8>(value >> (8 * i)));
}

void NodeBuilder::Guid(const EFI_GUID& guid) {
  UINT8 bytes[sizeof(EFI_GUID)];
  std::memcpy(bytes, &guid, sizeof bytes);
  Bytes(bytes);
}

void NodeBuilder::AsciiZ(std::string_view text) {
  data_.insert(data_.end(), text.begin(), text.end());
  data_.push_back(0);
}

void NodeBuilder::Wide(std::u16string_view text) {
  for (char16_t c : text) U16(c);
}

std::optional<std::vector<UINT8>> NodeBuilder::Finish() const {
  const size_t length = 4 + data_.size();
  // The length includes the header, so at most 65531 bytes of data fit.
  if (length > 0xFFFF) return std::nullopt;
  std::vector<UINT8> node = {type_, subType_, static_cast<UINT8>(length), static_cast<UINT8>(length >> 8)};
  node.insert(node.end(), data_.begin(), data_.end());
  return node;
}

UINT64 DataReader::Little(size_t bytes) {
  std::span<const UINT8> field = Bytes(bytes);
  UINT64 value = 0;
  // Works from the last byte down: 34 12 gives 0x12, then 0x1234. After a failed read the field is
  // empty and the result is 0.
  for (size_t i = field.size(); i > 0; --i) value = (value << 8) | field[i - 1];
  return value;
}

EFI_GUID DataReader::Guid() {
  EFI_GUID guid{};
  std::span<const UINT8> field = Bytes(sizeof guid);
  if (!field.empty()) std::memcpy(&guid, field.data(), sizeof guid);
  return guid;
}

std::span<const UINT8> DataReader::Bytes(size_t count) {
  // Comparing with the bytes left avoids an overflow in offset_ + count. The subtraction cannot
  // wrap, because offset_ moves forward just by counts that passed this test.
  if (!ok_ || count > data_.size() - offset_) {
    ok_ = false;
    return {};
  }
  std::span<const UINT8> field = data_.subspan(offset_, count);
  offset_ += count;
  return field;
}

std::span<const UINT8> DataReader::Rest() { return Bytes(ok_ ? data_.size() - offset_ : 0); }

std::optional<std::string_view> DataReader::AsciiZ() {
  // Even an empty string needs its terminator byte, so having no data left is a failure.
  if (!ok_ || offset_ == data_.size()) {
    ok_ = false;
    return std::nullopt;
  }
  const UINT8* start = data_.data() + offset_;
  const void* terminator = std::memchr(start, 0, data_.size() - offset_);
  if (terminator == nullptr) {
    ok_ = false;
    return std::nullopt;
  }
  size_t length = static_cast<size_t>(static_cast<const UINT8*>(terminator) - start);
  // Steps over the terminator too, so the next read starts after it; the returned view leaves it
  // out.
  offset_ += length + 1;
  return std::string_view(reinterpret_cast<const char*>(start), length);
}

std::u16string FormText(std::u16string_view name, std::initializer_list<std::u16string> params) {
  std::u16string text(name);
  text += u'(';
  bool first = true;
  for (const std::u16string& param : params) {
    if (!first) text += u',';
    text += param;
    first = false;
  }
  text += u')';
  return text;
}

}  // namespace emulator::devicepath
