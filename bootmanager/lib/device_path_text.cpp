/*
 * Turns text into device paths or single nodes and paths back into text by handing the work to
 * firmware protocols. Each function clears its out argument, fetches the protocol through Located,
 * which caches it in a file-level pointer, and then converts.
 */
#include "lib/device_path_text.h"

#include "lib/device_path.h"
#include "lib/service_tables.h"
#include "uefi/protocols/device_path_text.h"

namespace bootmanager {
namespace {

// Shared by both text parsing functions, so a lookup made by one serves the other.
constinit EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* mDevicePathFromText = nullptr;
constinit EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* mDevicePathToText = nullptr;

// Locates the protocol once; a failed lookup is tried again on the next call.
template <typename Protocol>
Protocol* Located(Protocol** kept, const EFI_GUID* guid) {
  if (*kept == nullptr) {
    VOID* interface = nullptr;
    // Stored only on success, so nothing a failed lookup leaves in `interface` reaches the kept
    // pointer.
    if (!EFI_ERROR(LocateInterface(guid, &interface))) *kept = static_cast<Protocol*>(interface);
  }
  return *kept;
}

}  // namespace

EFI_STATUS TextToDevicePath(const CHAR16* text, EFI_DEVICE_PATH_PROTOCOL** path) {
  if (path == nullptr) return EFI_INVALID_PARAMETER;
  *path = nullptr;
  auto* fromText = Located(&mDevicePathFromText, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID);
  if (fromText == nullptr) return EFI_NOT_READY;
  *path = fromText->ConvertTextToDevicePath(text);
  // Success means only that the converter was found and called; callers must also test *path.
  return EFI_SUCCESS;
}

EFI_STATUS TextToDevicePathNode(const CHAR16* text, EFI_DEVICE_PATH_PROTOCOL** node) {
  if (node == nullptr) return EFI_INVALID_PARAMETER;
  *node = nullptr;
  auto* fromText = Located(&mDevicePathFromText, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID);
  if (fromText == nullptr) return EFI_NOT_READY;
  *node = fromText->ConvertTextToDeviceNode(text);
  // A lone node has no end node after it, so whole-path walks such as DevicePathSize must not be
  // given it.
  return EFI_SUCCESS;
}

EFI_STATUS DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, CHAR16** text) {
  if (text == nullptr) return EFI_INVALID_PARAMETER;
  *text = nullptr;
  // The platform's converter walks the path without a bound; a malformed
  // path (from a variable) must not reach it.
  if (DevicePathSize(path) == 0) return EFI_INVALID_PARAMETER;
  // Looked up after the path check, so a bad path gives EFI_INVALID_PARAMETER even without a
  // converter.
  auto* toText = Located(&mDevicePathToText, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID);
  if (toText == nullptr) return EFI_NOT_READY;
  *text = toText->ConvertDevicePathToText(path, false, true);
  return *text == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
}

}  // namespace bootmanager
