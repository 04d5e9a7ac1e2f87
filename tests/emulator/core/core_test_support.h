// Small helpers shared by the core's tests: protocol GUIDs that mean nothing
// to the platform, and device paths built node by node.
#pragma once

#include <initializer_list>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"

namespace emulator::testing {

inline constexpr EFI_GUID kBusProtocol = {0xB0000001, 0x0001, 0x0001, {1, 1, 1, 1, 1, 1, 1, 1}};
inline constexpr EFI_GUID kDeviceProtocol = {0xB0000002, 0x0002, 0x0002, {2, 2, 2, 2, 2, 2, 2, 2}};
inline constexpr EFI_GUID kOtherProtocol = {0xB0000003, 0x0003, 0x0003, {3, 3, 3, 3, 3, 3, 3, 3}};

inline path_bytes::Bytes PciNode(UINT8 device, UINT8 function) {
  UINT8 data[2] = {function, device};
  return path_bytes::Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, data, sizeof(data));
}

inline path_bytes::Bytes RootNode(UINT32 uid = 0) {
  UINT32 data[2] = {EisaPnpId(0x0A03), uid};
  return path_bytes::Node(ACPI_DEVICE_PATH, ACPI_DP, data, sizeof(data));
}

// The nodes one after the other, closed by the end node.
inline path_bytes::Bytes PathOf(std::initializer_list<path_bytes::Bytes> nodes) {
  path_bytes::Bytes path;
  for (const auto& node : nodes) path.insert(path.end(), node.begin(), node.end());
  path_bytes::Bytes end = path_bytes::End();
  path.insert(path.end(), end.begin(), end.end());
  return path;
}

inline EFI_DEVICE_PATH_PROTOCOL* AsPath(path_bytes::Bytes& bytes) { return path_bytes::View(bytes); }

}  // namespace emulator::testing
