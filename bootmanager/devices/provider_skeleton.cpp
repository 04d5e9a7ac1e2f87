// The part of every provider that does not depend on its class: visiting
// the selected groups and collecting what they found.
#include "devices/boot_option_node.h"
#include "devices/boot_option_providers.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"

namespace bootmanager {
namespace {

// Calls visit(group) for each group that the index bytes select: every group
// in order with an IndexCount of 0, else the index bytes in order, skipping
// those not below the group count (a group named twice is visited twice).
// Group numbers are bytes, so at most 256 groups are reachable.
template <typename Visit>
void ForEachSelectedGroup(UINTN GroupCount, const UINT8* Indexes, UINTN IndexCount, Visit visit) {
  if (IndexCount > kMaxBootOptionNodeIndexes) IndexCount = kMaxBootOptionNodeIndexes;
  const UINTN visits = IndexCount == 0 ? GroupCount : IndexCount;
  for (UINTN i = 0; i < visits && i <= 0xFF; ++i) {
    const UINTN group = IndexCount == 0 ? i : Indexes[i];
    if (group < GroupCount && !visit(static_cast<UINT8>(group))) return;
  }
}

}  // namespace

EFI_STATUS EFIAPI ProviderGetDevicePaths(const PROVIDER_GROUPS* Provider, const UINT8* Indexes, UINTN IndexCount,
                                         VOID** Paths, UINTN* Count) {
  if (Paths == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  auto** packed = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL**>(Paths);
  *packed = nullptr;
  *Count = 0;
  if (IndexCount == 0 && Provider->GroupCount == 0) return EFI_NOT_FOUND;
  if (IndexCount != 0 && Indexes == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_SUCCESS;
  ForEachSelectedGroup(Provider->GroupCount, Indexes, IndexCount, [&](UINT8 group) {
    EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
    UINTN foundCount = 0;
    if (!EFI_ERROR(Provider->GroupGetDevicePaths(*Provider, group, &found, &foundCount)) && foundCount != 0)
      status = AppendPackedDevicePaths(found, foundCount, packed, Count);
    ReleasePool(found);
    return !EFI_ERROR(status);
  });
  if (EFI_ERROR(status)) {
    ReleasePool(*packed);
    *packed = nullptr;
    *Count = 0;
    return status;
  }
  return *Count == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProviderGetBootOptions(const PROVIDER_GROUPS* Provider, const UINT8* Indexes, UINTN IndexCount,
                                         BOOT_OPTION_PROVIDER_ENTRY** List) {
  if (List == nullptr || (Indexes == nullptr && IndexCount != 0)) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  if (IndexCount == 0 && Provider->GroupCount == 0) return EFI_NOT_FOUND;
  // Each group appends its entries; one that fails keeps those it linked.
  ForEachSelectedGroup(Provider->GroupCount, Indexes, IndexCount, [&](UINT8 group) {
    Provider->GroupGetBootOptions(*Provider, group, List);
    return true;
  });
  return *List == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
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
