// Device paths written out byte by byte for tests, and pool-free copies of
// them in heap blocks of exactly their size, so that AddressSanitizer
// reports a read one byte past the end.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "uefi/uefi.h"

namespace bootmanager::test {

using Bytes = std::vector<UINT8>;

inline Bytes Node(UINT8 type, UINT8 subType, const Bytes& data) {
  const size_t length = 4 + data.size();
  Bytes node = {type, subType, static_cast<UINT8>(length), static_cast<UINT8>(length >> 8)};
  node.insert(node.end(), data.begin(), data.end());
  return node;
}
inline Bytes Pci(UINT8 device, UINT8 function) {
  return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, {function, device});
}
inline Bytes Usb(UINT8 port, UINT8 interface) {
  return Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, {port, interface});
}
inline Bytes Acpi() { return Node(ACPI_DEVICE_PATH, ACPI_DP, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0}); }
inline Bytes EndEntire() { return {0x7F, 0xFF, 4, 0}; }
inline Bytes EndInstance() { return {0x7F, 0x01, 4, 0}; }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes BytesOf(const VOID* data, size_t size) {
  const auto* p = static_cast<const UINT8*>(data);
  return Bytes(p, p + size);
}

// A copy in a heap block of exactly its size.
class HeapPath {
 public:
  explicit HeapPath(const Bytes& bytes)
      : size_(bytes.size()), data_(new UINT8[bytes.size() == 0 ? 1 : bytes.size()]) {
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  const EFI_DEVICE_PATH_PROTOCOL* Path() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(data_.get());
  }
  EFI_DEVICE_PATH_PROTOCOL* MutablePath() { return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(data_.get()); }
  size_t Size() const { return size_; }
  Bytes Contents() const { return BytesOf(data_.get(), size_); }

 private:
  size_t size_;
  std::unique_ptr<UINT8[]> data_;
};

}  // namespace bootmanager::test
