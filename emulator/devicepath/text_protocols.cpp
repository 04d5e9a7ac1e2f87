// The EFIAPI members of the two protocols: unsized firmware input in, pool buffers out.
#include <cstdlib>
#include <cstring>

#include "emulator/devicepath/device_path_text.h"

namespace emulator {
namespace {

DevicePathTextAllocator gAllocate = nullptr;

void* Allocate(UINTN size) { return gAllocate != nullptr ? gAllocate(size) : std::malloc(size); }

CHAR16* PoolText(const std::optional<std::u16string>& text) {
  if (!text) return nullptr;
  const UINTN size = (text->size() + 1) * sizeof(CHAR16);
  auto* copy = static_cast<CHAR16*>(Allocate(size));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text->c_str(), size);
  return copy;
}

EFI_DEVICE_PATH_PROTOCOL* PoolPath(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return nullptr;
  void* copy = Allocate(bytes->size());
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, bytes->data(), bytes->size());
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(copy);
}

// The text up to its terminator, which is never read past.
std::u16string_view Terminated(const CHAR16* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return {text, length};
}

// No exception may leave an EFIAPI member: a failed host allocation is a null result.
CHAR16* EFIAPI ConvertDeviceNodeToText(const EFI_DEVICE_PATH_PROTOCOL* DeviceNode, BOOLEAN DisplayOnly,
                                       BOOLEAN AllowShortcuts) {
  if (DeviceNode == nullptr) return nullptr;
  try {
    // The node's own length bounds it; one below the header size is refused.
    std::span<const uint8_t> node(reinterpret_cast<const uint8_t*>(DeviceNode),
                                  DevicePathNodeLength(DeviceNode));
    return PoolText(DeviceNodeToText(node, DisplayOnly, AllowShortcuts));
  } catch (...) {
    return nullptr;
  }
}

CHAR16* EFIAPI ConvertDevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BOOLEAN DisplayOnly,
                                       BOOLEAN AllowShortcuts) {
  if (DevicePath == nullptr) return nullptr;
  try {
    // No size comes with the path: the walk stops at its end node, and refuses a path whose
    // end node does not come within the limit.
    std::span<const uint8_t> path(reinterpret_cast<const uint8_t*>(DevicePath), kDevicePathSizeLimit);
    return PoolText(DevicePathToText(path, DisplayOnly, AllowShortcuts));
  } catch (...) {
    return nullptr;
  }
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDeviceNode(const CHAR16* TextDeviceNode) {
  if (TextDeviceNode == nullptr) return nullptr;
  try {
    return PoolPath(TextToDeviceNode(Terminated(TextDeviceNode)));
  } catch (...) {
    return nullptr;
  }
}

EFI_DEVICE_PATH_PROTOCOL* EFIAPI ConvertTextToDevicePath(const CHAR16* TextDevicePath) {
  if (TextDevicePath == nullptr) return nullptr;
  try {
    return PoolPath(TextToDevicePath(Terminated(TextDevicePath)));
  } catch (...) {
    return nullptr;
  }
}

constinit EFI_DEVICE_PATH_TO_TEXT_PROTOCOL gToText = {ConvertDeviceNodeToText, ConvertDevicePathToText};
constinit EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL gFromText = {ConvertTextToDeviceNode, ConvertTextToDevicePath};

}  // namespace

void SetDevicePathTextAllocator(DevicePathTextAllocator allocate) { gAllocate = allocate; }

EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* DevicePathToTextProtocol() { return &gToText; }
EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* DevicePathFromTextProtocol() { return &gFromText; }

}  // namespace emulator
