// The platform's device-path text services: EFI_DEVICE_PATH_TO_TEXT_PROTOCOL and
// EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL, plus the same conversions as plain C++.
//
// A text names one path or several instances of one:
//
//   PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0),UsbHID(0xFFFF,0xFFFF,0x1,0x1)
//   \__node___/ \__node____/ \_____node_____/ ^ \________node___________/
//   '/' separates the nodes of an instance;   ',' ends an instance (END_INSTANCE node)
//
// and the bytes come out as the nodes back to back, each instance closed by an
// END_INSTANCE node and the last by END_ENTIRE.
//
// Behaviour at the edges, chosen to match measured firmware where it was measured:
// - Text that is not a known node form ("BootOptionProtocol(...)", "\EFI\BOOT\BOOTX64.EFI",
//   "Pci(0x1" without its parenthesis) becomes a file-path node (type 4, subtype 4) holding
//   that text, and the conversion succeeds.
// - A known node form whose parameters do not parse (a bad or too large number, a bad GUID,
//   an unknown keyword, too many parameters) makes the whole conversion fail: null, or
//   std::nullopt in the C++ forms. Absent or empty parameters count as 0.
// - To text: a node shorter than 4 bytes, a node that runs past the bytes given, or a path
//   with no END_ENTIRE node within the bytes given (kDevicePathSizeLimit for the protocol
//   members, which get no size) is refused. A node whose length does not fit its type's
//   layout, and every node type not known here, is written as Path(Type,SubType,HexData).
//
// The protocol members return pool buffers that the caller frees with FreePool; they are
// allocated through the hook set with SetDevicePathTextAllocator (malloc until one is set).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/protocols/device_path_text.h"

namespace emulator {

// Bytes a path given to the protocol members without a size may span, END_ENTIRE included.
inline constexpr UINTN kDevicePathSizeLimit = 0x10000;

// Allocates the buffers the protocol members return; null on failure.
using DevicePathTextAllocator = void* (*)(UINTN size);

// Routes the protocol members' results to `allocate`; null restores malloc.
void SetDevicePathTextAllocator(DevicePathTextAllocator allocate);

// The protocol instances, ready to install; they live for the whole program.
EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* DevicePathToTextProtocol();
EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* DevicePathFromTextProtocol();

// The same conversions on host types.
//
// A whole path (END_ENTIRE included); nullopt when a known node form is malformed.
std::optional<std::vector<uint8_t>> TextToDevicePath(std::u16string_view text);
// One node without an end node; nullopt when malformed or for empty text.
std::optional<std::vector<uint8_t>> TextToDeviceNode(std::u16string_view text);
// The text of the path held in `path`; nullopt when it is malformed (see above).
std::optional<std::u16string> DevicePathToText(std::span<const uint8_t> path, bool displayOnly,
                                               bool allowShortcuts);
// The text of the node at the start of `node`; nullopt when its length does not fit `node`.
std::optional<std::u16string> DeviceNodeToText(std::span<const uint8_t> node, bool displayOnly,
                                               bool allowShortcuts);

}  // namespace emulator
