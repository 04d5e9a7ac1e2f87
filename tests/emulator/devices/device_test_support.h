// Small helpers the device tests share.
#pragma once

#include <string_view>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"

namespace emulator::testing {

// True when the handle's device path is the path of `text`.
inline bool HasPath(EFI_HANDLE handle, std::u16string_view text) {
  VOID* path = nullptr;
  if (Platform::Current().BootServices()->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path) != EFI_SUCCESS)
    return false;
  auto expected = TextToDevicePath(text);
  auto* bytes = static_cast<const UINT8*>(path);
  UINTN size = path_bytes::Size(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path));
  return expected && std::vector<UINT8>(bytes, bytes + size) == *expected;
}

template <typename Protocol>
Protocol* Get(EFI_HANDLE handle, const EFI_GUID& guid) {
  return static_cast<Protocol*>(Platform::Current().Handles().Interface(handle, guid));
}

}  // namespace emulator::testing
