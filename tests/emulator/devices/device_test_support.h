// Helpers of the device tests: device paths as text, handles by path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"

namespace emulator::testing {

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The text of the device path on `handle`; empty when it has none.
inline std::string PathText(EFI_HANDLE handle) {
  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      Platform::Current().Handles().Interface(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
  if (path == nullptr) return "";
  auto bytes = path_bytes::Copy(path);
  auto text = DevicePathToText(bytes, false, true);
  return text ? Narrow(*text) : "<malformed>";
}

// Texts of the device paths of every handle with `protocol`, in handle order.
inline std::vector<std::string> PathsWith(const EFI_GUID& protocol) {
  std::vector<std::string> texts;
  for (EFI_HANDLE handle : Platform::Current().Handles().HandlesWith(protocol))
    texts.push_back(PathText(handle));
  return texts;
}

// The handle whose device path reads `text` exactly; null when none.
inline EFI_HANDLE HandleAt(const std::string& text) {
  for (EFI_HANDLE handle : Platform::Current().Handles().Handles())
    if (PathText(handle) == text) return handle;
  return nullptr;
}

inline std::vector<UINT8> PathBytes(const std::u16string& text) { return TextToDevicePath(text).value(); }

// True when the handle's device path is the path of `text` (compared as bytes, so any text form of it will do).
inline bool HasPath(EFI_HANDLE handle, std::u16string_view text) {
  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      Platform::Current().Handles().Interface(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
  auto expected = TextToDevicePath(text);
  return path != nullptr && expected && path_bytes::Copy(path) == *expected;
}

// The interface of `guid` on `handle`; null when it has none.
template <typename Protocol>
Protocol* Get(EFI_HANDLE handle, const EFI_GUID& guid) {
  return static_cast<Protocol*>(Platform::Current().Handles().Interface(handle, guid));
}

}  // namespace emulator::testing
