/*
 * Gathers the device paths of present handles into one packed list. CollectHandlePaths walks the
 * handles of a protocol and lets a picker callback choose. FindDevicesUnderPrefix converts an
 * entry's texts to binary form and supplies PathUnderPrefix as that picker, and
 * FindDevicesByMatchList joins the results of successive entries. Lists grow in a local PoolBuffer
 * and pass to the caller only on success.
 */
#include "devices/device_matching.h"

#include "devices/device_lookup.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"

namespace bootmanager {

namespace {

// One match entry in converted form, handed to the picker as its untyped context. It only borrows
// the two paths, so their buffers must outlive the collecting call.
struct PrefixPattern {
  const EFI_DEVICE_PATH_PROTOCOL* Prefix;  // null: anywhere
  const EFI_DEVICE_PATH_PROTOCOL* Node;    // null: any last node
  bool NodeUnconverted;                    // a node text that does not convert matches nothing
};

EFI_DEVICE_PATH_PROTOCOL* PathUnderPrefix(EFI_HANDLE handle, const VOID* context) {
  const auto& pattern = *static_cast<const PrefixPattern*>(context);
  if (pattern.NodeUnconverted) return nullptr;
  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID));
  if (path == nullptr) return nullptr;
  if (pattern.Prefix != nullptr && !DevicePathIsPrefix(pattern.Prefix, path)) return nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path);
  if (last == nullptr || !DevicePathNodeMatches(pattern.Node, last)) return nullptr;
  return path;
}

}  // namespace

EFI_STATUS CollectHandlePaths(const EFI_GUID* Protocol, HandlePathPicker Pick, const VOID* Context,
                              EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  // This return comes before the outputs are touched, so a caller that relies on null and 0 has to
  // set them beforehand.
  if (EFI_ERROR(LocateHandlesByProtocol(Protocol, &count, handles.Out()))) return EFI_NOT_FOUND;
  *Paths = nullptr;
  *Count = 0;
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> found;
  UINTN foundCount = 0;
  for (UINTN i = 0; i < count; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* path = Pick(handles.Get()[i], Context);
    if (path == nullptr) continue;
    // The append works on a raw pointer that it may replace, so ownership leaves the PoolBuffer
    // for the call. Reset takes back whatever pointer results before the status is checked, which
    // keeps the list owned on the error return too.
    EFI_DEVICE_PATH_PROTOCOL* buffer = found.Release();
    EFI_STATUS status = AppendPackedDevicePaths(path, 1, &buffer, &foundCount);
    found.Reset(buffer);
    if (EFI_ERROR(status)) return status;
  }
  if (foundCount == 0) return EFI_NOT_FOUND;
  *Paths = found.Release();
  *Count = foundCount;
  return EFI_SUCCESS;
}

EFI_STATUS FindDevicesUnderPrefix(const MATCH_LIST_ENTRY* Entry, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  if (Entry == nullptr || Paths == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> prefix;
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> node;
  if (Entry->PrefixText != nullptr) TextToDevicePath(Entry->PrefixText, prefix.Out());
  bool nodeUnconverted = false;
  // A null node means any last node, so a failed conversion needs its own flag; without it, a bad
  // text would select every device below the prefix.
  if (Entry->NodeText != nullptr) nodeUnconverted = EFI_ERROR(TextToDevicePathNode(Entry->NodeText, node.Out())) || !node;
  const PrefixPattern pattern = {prefix.Get(), node.Get(), nodeUnconverted};
  return CollectHandlePaths(&EFI_DEVICE_PATH_PROTOCOL_GUID, PathUnderPrefix, &pattern, Paths, Count);
}

EFI_STATUS FindDevicesByMatchList(const MATCH_LIST_ENTRY* List, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  if (List == nullptr || Paths == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  *Paths = nullptr;
  *Count = 0;
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> result;
  UINTN resultCount = 0;
  // Only an entry with both texts null ends the list; one with just a prefix or just a node is
  // still searched.
  for (const MATCH_LIST_ENTRY* entry = List; entry->PrefixText != nullptr || entry->NodeText != nullptr; ++entry) {
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> paths;
    UINTN count = 0;
    // An entry that finds nothing does not stop the search: entries finding 2, 0 and 1 paths give
    // a count of 3.
    if (EFI_ERROR(FindDevicesUnderPrefix(entry, paths.Out(), &count))) continue;
    EFI_DEVICE_PATH_PROTOCOL* buffer = result.Release();
    EFI_STATUS status = AppendPackedDevicePaths(paths.Get(), count, &buffer, &resultCount);
    result.Reset(buffer);
    if (EFI_ERROR(status)) return status;
  }
  if (resultCount == 0) return EFI_NOT_FOUND;
  *Paths = result.Release();
  *Count = resultCount;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
