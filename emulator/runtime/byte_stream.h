// Little-endian writer and bounded reader for the emulator's own byte formats
// (the serialised variable store, the reports a boot sends to its runner).
//
// The reader never reads past its end: every read says whether it fitted, and
// once one read fails every later one fails too, so a parser can check once at
// the end of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { Fixed(v, 2); }
  void U32(uint32_t v) { Fixed(v, 4); }
  void U64(uint64_t v) { Fixed(v, 8); }
  void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void Raw(const void* data, size_t size) {
    Bytes({static_cast<const uint8_t*>(data), size});
  }
  // A length-prefixed byte string.
  void Blob(std::span<const uint8_t> data) {
    U64(data.size());
    Bytes(data);
  }
  void Text(std::string_view text) {
    U64(text.size());
    Raw(text.data(), text.size());
  }

  std::vector<uint8_t>& Result() { return bytes_; }

 private:
  void Fixed(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  bool U8(uint8_t* v) { return Fixed(v, 1); }
  bool U16(uint16_t* v) { return Fixed(v, 2); }
  bool U32(uint32_t* v) { return Fixed(v, 4); }
  bool U64(uint64_t* v) { return Fixed(v, 8); }
  bool Raw(void* out, size_t size) {
    if (!Fits(size)) return false;
    if (size != 0) std::memcpy(out, data_.data() + offset_, size);
    offset_ += size;
    return true;
  }
  // A view of the next `size` bytes, valid as long as the reader's data.
  bool View(size_t size, std::span<const uint8_t>* out) {
    if (!Fits(size)) return false;
    *out = data_.subspan(offset_, size);
    offset_ += size;
    return true;
  }
  bool Blob(std::vector<uint8_t>* out) {
    uint64_t size = 0;
    std::span<const uint8_t> view;
    if (!U64(&size) || !View(size, &view)) return false;
    out->assign(view.begin(), view.end());
    return true;
  }
  bool Text(std::string* out) {
    uint64_t size = 0;
    std::span<const uint8_t> view;
    if (!U64(&size) || !View(size, &view)) return false;
    out->assign(reinterpret_cast<const char*>(view.data()), view.size());
    return true;
  }

  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && offset_ == data_.size(); }
  size_t Remaining() const { return ok_ ? data_.size() - offset_ : 0; }

 private:
  // Compared against what is left, so that a huge size read from the data
  // cannot overflow the sum offset + size.
  bool Fits(uint64_t size) {
    if (ok_ && size <= data_.size() - offset_) return true;
    ok_ = false;
    return false;
  }
  template <typename T>
  bool Fixed(T* v, int width) {
    if (!Fits(width)) return false;
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint64_t{data_[offset_ + i]} << (8 * i);
    offset_ += width;
    *v = static_cast<T>(value);
    return true;
  }

  std::span<const uint8_t> data_;
  size_t offset_ = 0;
  bool ok_ = true;
};

}  // namespace emulator
