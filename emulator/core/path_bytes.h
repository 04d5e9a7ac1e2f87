// Device paths as the core needs them: measured with a bounded walk, copied
// into byte vectors, extended by one node. Paths handed to the services come
// from outside, so every walk stops at a node shorter than its header and at
// kMaxDevicePathSize bytes, and reports such a path as malformed (size 0).
// The text forms of paths belong to the device-path library, not here.
#pragma once

#include <vector>

#include "uefi/device_path.h"

namespace emulator::path_bytes {

constexpr UINTN kMaxDevicePathSize = 0x10000;

using Bytes = std::vector<UINT8>;

inline bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->Type == END_DEVICE_PATH_TYPE; }
inline bool IsEndEntire(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
inline const EFI_DEVICE_PATH_PROTOCOL* NextNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(node) +
                                                           DevicePathNodeLength(node));
}

// Bytes of the whole path including its end-entire node; 0 when malformed or null.
UINTN Size(const EFI_DEVICE_PATH_PROTOCOL* path);
// Bytes of the first instance, without the end node that closes it; -1 (as
// UINTN max) when malformed.
constexpr UINTN kMalformed = ~UINTN{0};
UINTN InstanceSize(const EFI_DEVICE_PATH_PROTOCOL* path);

// A copy of the whole path; empty when malformed.
Bytes Copy(const EFI_DEVICE_PATH_PROTOCOL* path);
// The end-entire node alone.
Bytes End();
// `path` (null means the empty path) with `node` appended before the end.
Bytes AppendNode(const EFI_DEVICE_PATH_PROTOCOL* path, const EFI_DEVICE_PATH_PROTOCOL* node);
// A node of the given type and subtype with `data` after the header.
Bytes Node(UINT8 type, UINT8 subtype, const void* data, UINTN size);

inline const EFI_DEVICE_PATH_PROTOCOL* View(const Bytes& bytes) {
  return bytes.empty() ? nullptr : reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}
inline EFI_DEVICE_PATH_PROTOCOL* View(Bytes& bytes) {
  return bytes.empty() ? nullptr : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

}  // namespace emulator::path_bytes
