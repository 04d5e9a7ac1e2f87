// Recognising the BootOptionProtocol node at the start of a device path.
#pragma once

#include "protocols/boot_option_node.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Group indexes honoured per node. The node's 16-bit length allows far more
// index bytes, but groups are numbered with 8 bits; the bytes after the
// 255th are ignored rather than walked with a counter that wraps.
constexpr UINTN kMaxBootOptionNodeIndexes = 255;

struct BootOptionNode {
  EFI_GUID ProviderGuid;                    // an aligned copy
  const EFI_GUID* ProviderGuidInPath;       // the field inside the caller's path
  const UINT8* Indexes;                     // null when the node has none
  UINTN IndexCount;                         // at most kMaxBootOptionNodeIndexes
};

// True when the path's first node is a BootOptionProtocol node: messaging
// vendor node, at least 36 bytes, BOOT_OPTION_PROTOCOL_VENDOR_GUID. Nodes
// after it are not looked at.
bool ParseBootOptionNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BootOptionNode* Node);

}  // namespace bootmanager
