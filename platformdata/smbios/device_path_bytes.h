// Device paths as compile-time bytes, for the build tables that carry them.
#pragma once

#include "uefi/device_path.h"

namespace platformdata {

// A device path of at most kMaxBytes bytes, grown node by node:
//   DevicePathBytes().PciRoot().Pci(0x1F, 0).Acpi(0x0303, 0).End()
struct DevicePathBytes {
  // Enough for a PCI root, one PCI node, one ACPI node and the end: 12 + 6 + 12 + 4.
  static constexpr UINTN kMaxBytes = 34;
  UINT8 Bytes[kMaxBytes] = {};
  // Bytes used so far, and so the index where the next node starts.
  UINTN Size = 0;

  // Returns an extended copy and leaves this path as it was, so one prefix can be continued in
  // several ways. In a constexpr definition, running past kMaxBytes is a compile error.
  constexpr DevicePathBytes Node(UINT8 type, UINT8 subType, const UINT8* data, UINTN dataSize) const {
    DevicePathBytes path = *this;
    // The node length counts its own 4-byte header and is stored low byte first: an ACPI node has
    // 12, stored as 0C 00.
    const UINTN length = 4 + dataSize;
    path.Bytes[path.Size++] = type;
    path.Bytes[path.Size++] = subType;
    path.Bytes[path.Size++] = static_cast<UINT8>(length);
    path.Bytes[path.Size++] = static_cast<UINT8>(length >> 8);
    for (UINTN i = 0; i < dataSize; ++i) path.Bytes[path.Size++] = data[i];
    return path;
  }
  constexpr DevicePathBytes Acpi(UINT32 pnpProduct, UINT32 uid) const {
    const UINT32 hid = EisaPnpId(pnpProduct);
    const UINT8 data[8] = {static_cast<UINT8>(hid),       static_cast<UINT8>(hid >> 8),
                           static_cast<UINT8>(hid >> 16), static_cast<UINT8>(hid >> 24),
                           static_cast<UINT8>(uid),       static_cast<UINT8>(uid >> 8),
                           static_cast<UINT8>(uid >> 16), static_cast<UINT8>(uid >> 24)};
    return Node(ACPI_DEVICE_PATH, ACPI_DP, data, sizeof data);
  }
  constexpr DevicePathBytes PciRoot() const { return Acpi(0x0A03, 0); }
  constexpr DevicePathBytes Pci(UINT8 device, UINT8 function) const {
    // The function comes before the device in a PCI node: Pci(0x1F, 0) stores 00 1F.
    const UINT8 data[2] = {function, device};
    return Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, data, sizeof data);
  }
  // Must be the last call in a chain, since readers of a device path stop at this node.
  constexpr DevicePathBytes End() const { return Node(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, nullptr, 0); }
};

}  // namespace platformdata
