// The part of every provider that does not depend on its class: visiting
// the selected groups and collecting what they found.
#include "devices/boot_option_node.h"
#include "devices/boot_option_providers.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "lib/selected_index.h"

namespace bootmanager {

EFI_STATUS ProviderGetDevicePaths(const UINT8* Indexes, UINTN IndexCount, UINTN GroupCount,
                                  GROUP_GET_DEVICE_PATHS GroupFunction, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  if (Paths == nullptr || Count == nullptr || GroupFunction == nullptr) return EFI_INVALID_PARAMETER;
  *Paths = nullptr;
  *Count = 0;
  if (IndexCount == 0 && GroupCount == 0) return EFI_NOT_FOUND;
  if (IndexCount != 0 && Indexes == nullptr) return EFI_INVALID_PARAMETER;
  if (IndexCount > kMaxBootOptionNodeIndexes) IndexCount = kMaxBootOptionNodeIndexes;
  const UINTN visits = IndexCount == 0 ? GroupCount : IndexCount;
  for (UINTN i = 0; i < visits && i <= 0xFF; ++i) {
    const UINTN group = IndexCount == 0 ? i : Indexes[i];
    if (group >= GroupCount) continue;
    EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
    UINTN foundCount = 0;
    EFI_STATUS status = GroupFunction(static_cast<UINT8>(group), &found, &foundCount);
    if (EFI_ERROR(status) || foundCount == 0) {
      ReleasePool(found);
      continue;
    }
    status = AppendPackedDevicePaths(found, foundCount, Paths, Count);
    ReleasePool(found);
    if (EFI_ERROR(status)) {
      ReleasePool(*Paths);
      *Paths = nullptr;
      *Count = 0;
      return status;
    }
  }
  return *Count == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS ProviderGetBootOptions(const UINT8* Indexes, UINTN IndexCount, UINTN GroupCount,
                                  GROUP_GET_BOOT_OPTIONS GroupFunction, BOOT_OPTION_PROVIDER_ENTRY** List) {
  if (IndexCount > kMaxBootOptionNodeIndexes) IndexCount = kMaxBootOptionNodeIndexes;
  return ForEachSelectedIndex(Indexes, IndexCount, GroupCount, GroupFunction, List);
}

void FreeProviderEntries(BOOT_OPTION_PROVIDER_ENTRY* List) {
  while (List != nullptr) {
    BOOT_OPTION_PROVIDER_ENTRY* next = List->Next;
    ReleasePool(List->Description);
    ReleasePool(List->DevicePath);
    ReleasePool(List);
    List = next;
  }
}

}  // namespace bootmanager
