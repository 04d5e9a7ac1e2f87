// LocateDevicePath: the handle with `protocol` whose device path is the
// longest prefix of the caller's path, node for node.
//
// The caller's path is outside input. It is read one node at a time and only
// while it keeps matching a handle's path, which the core walks with the same
// bounds; a node shorter than its header ends the match on either side.
#include <cstring>

#include "emulator/core/handle_database.h"
#include "emulator/core/path_bytes.h"

namespace emulator {
namespace {

constexpr UINTN kNoMatch = ~UINTN{0};

// Bytes of `input` covered by the whole of `handle_path`'s first instance, or kNoMatch.
UINTN MatchPrefix(const EFI_DEVICE_PATH_PROTOCOL* handle_path, const EFI_DEVICE_PATH_PROTOCOL* input) {
  UINTN offset = 0;
  const EFI_DEVICE_PATH_PROTOCOL* h = handle_path;
  const EFI_DEVICE_PATH_PROTOCOL* in = input;
  for (;;) {
    UINT16 h_length = DevicePathNodeLength(h);
    if (h_length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return kNoMatch;
    if (path_bytes::IsEndNode(h)) return offset;
    UINT16 in_length = DevicePathNodeLength(in);
    if (in_length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || path_bytes::IsEndNode(in)) return kNoMatch;
    if (h_length != in_length || std::memcmp(h, in, h_length) != 0) return kNoMatch;
    offset += h_length;
    if (offset > path_bytes::kMaxDevicePathSize) return kNoMatch;
    h = path_bytes::NextNode(h);
    in = path_bytes::NextNode(in);
  }
}

}  // namespace

EFI_STATUS HandleDatabase::LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                                            EFI_HANDLE* device) {
  if (protocol == nullptr || path == nullptr || *path == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_DEVICE_PATH_PROTOCOL* input = *path;
  EFI_HANDLE best = nullptr;
  UINTN best_size = 0;
  for (const auto& [number, record] : order_) {
    if (FindProtocol(record, *protocol) == nullptr) continue;
    auto* handle_path =
        static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Interface(record, EFI_DEVICE_PATH_PROTOCOL_GUID));
    if (handle_path == nullptr) continue;
    UINTN size = MatchPrefix(handle_path, input);
    if (size != kNoMatch && (best == nullptr || size > best_size)) {
      best = record;
      best_size = size;
    }
  }
  if (best == nullptr) return EFI_NOT_FOUND;
  if (device == nullptr) return EFI_INVALID_PARAMETER;
  *device = best;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<UINT8*>(*path) + best_size);
  return EFI_SUCCESS;
}

}  // namespace emulator
