// Takes the parts of one fuzz input in order. A take past the end gives
// zeros or fewer bytes, never an error, so that every input is usable.
//
// Targets that need several variables read records of the form
//   | kind (1) | number (2, LE) | size (2, LE) | value (size bytes) |
// until the input is used up; a record whose size runs past the input takes
// what is left.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return offset_ >= size_; }
  size_t Left() const { return size_ - offset_; }

  uint8_t TakeByte() { return Empty() ? 0 : data_[offset_++]; }
  uint16_t TakeU16() {
    const uint16_t low = TakeByte();
    return static_cast<uint16_t>(low | (TakeByte() << 8));
  }
  uint64_t TakeU64() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(TakeByte()) << (8 * i);
    return value;
  }
  std::vector<uint8_t> TakeBytes(size_t count) {
    count = std::min(count, Left());
    std::vector<uint8_t> bytes(data_ + offset_, data_ + offset_ + count);
    offset_ += count;
    return bytes;
  }
  std::vector<uint8_t> TakeRest() { return TakeBytes(Left()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

struct VariableRecord {
  uint8_t kind;
  uint16_t number;
  std::vector<uint8_t> value;
};

inline VariableRecord TakeVariableRecord(FuzzInput& input) {
  VariableRecord record;
  record.kind = input.TakeByte();
  record.number = input.TakeU16();
  record.value = input.TakeBytes(input.TakeU16());
  return record;
}

}  // namespace fuzz
