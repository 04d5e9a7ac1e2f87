/*
 * Walks device paths node by node to measure them, and builds new ones as byte vectors that own
 * their data. The two size functions check a node's length before stepping over it, and Copy and
 * AppendNode copy only as many bytes as those walks accepted.
 */
#include "emulator/core/path_bytes.h"

#include <cstring>

namespace emulator::path_bytes {

UINTN Size(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path == nullptr) return 0;
  UINTN size = 0;
  const EFI_DEVICE_PATH_PROTOCOL* node = path;
  for (;;) {
    // The header must fit within the bound before it is read.
    if (size + sizeof(EFI_DEVICE_PATH_PROTOCOL) > kMaxDevicePathSize) return 0;
    UINT16 length = DevicePathNodeLength(node);
    // A length of 0 would keep the walk on the same node forever. A total of exactly
    // kMaxDevicePathSize still passes.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || size + length > kMaxDevicePathSize) return 0;
    size += length;
    if (IsEndEntire(node)) return size;
    node = NextNode(node);
  }
}

// Stops at an end node of either subtype. A path that is only an end node gives 0, a valid result,
// so failure needs its own value, kMalformed.
UINTN InstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (path == nullptr) return kMalformed;
  UINTN size = 0;
  const EFI_DEVICE_PATH_PROTOCOL* node = path;
  for (;;) {
    if (size + sizeof(EFI_DEVICE_PATH_PROTOCOL) > kMaxDevicePathSize) return kMalformed;
    UINT16 length = DevicePathNodeLength(node);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || size + length > kMaxDevicePathSize) return kMalformed;
    if (IsEndNode(node)) return size;
    size += length;
    node = NextNode(node);
  }
}

Bytes Copy(const EFI_DEVICE_PATH_PROTOCOL* path) {
  UINTN size = Size(path);
  if (size == 0) return {};
  const auto* bytes = reinterpret_cast<const UINT8*>(path);
  return Bytes(bytes, bytes + size);
}

Bytes End() { return {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0}; }

// Of a path with several instances only the first is kept. A 12-byte prefix and a 6-byte node give
// 12 + 6 + 4 = 22 bytes with the new end node.
Bytes AppendNode(const EFI_DEVICE_PATH_PROTOCOL* path, const EFI_DEVICE_PATH_PROTOCOL* node) {
  UINTN prefix = path == nullptr ? 0 : InstanceSize(path);
  if (prefix == kMalformed) return {};
  UINT16 length = DevicePathNodeLength(node);
  if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return {};
  Bytes out;
  if (prefix != 0) {
    const auto* bytes = reinterpret_cast<const UINT8*>(path);
    out.assign(bytes, bytes + prefix);
  }
  const auto* node_bytes = reinterpret_cast<const UINT8*>(node);
  out.insert(out.end(), node_bytes, node_bytes + length);
  Bytes end = End();
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

Bytes Node(UINT8 type, UINT8 subtype, const void* data, UINTN size) {
  Bytes node(sizeof(EFI_DEVICE_PATH_PROTOCOL) + size);
  node[0] = type;
  node[1] = subtype;
  SetDevicePathNodeLength(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(node.data()),
                          static_cast<UINT16>(node.size()));
  if (size != 0) std::memcpy(node.data() + sizeof(EFI_DEVICE_PATH_PROTOCOL), data, size);
  return node;
}

}  // namespace emulator::path_bytes
