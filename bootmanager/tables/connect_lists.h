// Board lists of device paths to connect, as device-path texts.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// One path to connect; a list ends at the first entry whose text is null.
struct CONNECT_LIST_ENTRY {
  const CHAR16* DevicePathText;
  UINT8 Recursive;  // 1: once the whole path is connected, connect its last controller recursively
};
static_assert(sizeof(CONNECT_LIST_ENTRY) == 16);

// The SATA controllers, connected without recursion after the hotkey window.
extern const CONNECT_LIST_ENTRY SataConnectList[];

}  // namespace bootmanager
