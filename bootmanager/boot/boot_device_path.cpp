/*
 * Walks the packed paths of a boot option until an attempt returns a status that is not an error.
 * A path that expands is replaced by its own list, which goes through the same walk recursively;
 * one that does not is attempted directly. The direct attempt settles class nodes first, then
 * chooses legacy and UEFI boot by platform policy and kind of path.
 */
#include "boot/boot_device_path.h"

#include "boot/uefi_boot.h"
#include "devices/boot_device_access.h"
#include "devices/boot_option_node.h"
#include "devices/device_matching.h"
#include "devices/platform_boot_configuration.h"
#include "legacy/legacy_boot.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "protocols/boot_option_provider.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

constexpr UINTN kWhiteOnBlack = 0x0F;

}  // namespace

EFI_STATUS BootDevicePathList(const EFI_DEVICE_PATH_PROTOCOL* List, UINTN Count, UINT16 OptionNumber,
                              VOID* OptionalData, UINT32 OptionalDataSize) {
  if (List == nullptr || Count == 0) return EFI_INVALID_PARAMETER;
  const EFI_DEVICE_PATH_PROTOCOL* path = List;
  // A null from NextPackedDevicePath ends the walk early, even if fewer than Count paths were
  // seen.
  for (UINTN i = 0; i < Count && path != nullptr; ++i, path = NextPackedDevicePath(path)) {
    EFI_DEVICE_PATH_PROTOCOL* expanded = nullptr;
    UINTN expandedCount = 0;
    EFI_STATUS status;
    // A failed expansion is not an error here: the path is tried as it stands.
    if (EFI_ERROR(ExpandShortFormDevicePath(path, &expanded, &expandedCount))) {
      status = BootDevicePath(path, OptionNumber, OptionalData, OptionalDataSize);
    } else {
      // The recursive walk reads this buffer, so its owner must live until that call returns.
      PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> owned(expanded);
      status = BootDevicePathList(expanded, expandedCount, OptionNumber, OptionalData, OptionalDataSize);
    }
    // With three paths, an EFI_NOT_FOUND from the first moves on to the second; a success there
    // leaves the third untried.
    if (!EFI_ERROR(status)) return status;
  }
  return EFI_NOT_FOUND;
}

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
EFI_STATUS BootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                          UINT32 OptionalDataSize) {
  if (DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  DevicePathNode first;
  DevicePathWalker walker(DevicePath, MAX_DEVICE_PATH_SIZE);
  if (!walker.Next(&first)) return EFI_INVALID_PARAMETER;  // a malformed path boots nothing

  // A class node left unexpanded: its provider found nothing, unless it is
  // the legacy boot provider's, which stands for a legacy image in a volume.
  BootOptionNode node;
  if (ParseBootOptionNode(DevicePath, &node)) {
    if (GuidEquals(&node.ProviderGuid, &LEGACY_BOOT_OPTION_PROVIDER_GUID))
      return LegacyBootFvImage(DevicePath, OptionNumber, OptionalData, OptionalDataSize);
    // This is an error status, so the list walk goes on to the next path.
    return EFI_UNSUPPORTED;
  }

  if (gST->ConOut != nullptr) gST->ConOut->SetAttribute(gST->ConOut, kWhiteOnBlack);
  // Memory-mapped devices have no BBS entry; the legacy BIOS cannot boot them.
  const bool memoryMapped = first.Type() == HARDWARE_DEVICE_PATH && first.SubType() == HW_MEMMAP_DP;
  // A BBS path names a legacy BIOS device, so the UEFI attempt is skipped for it.
  const bool bbs = first.Type() == BBS_DEVICE_PATH && first.SubType() == BBS_BBS_DP;
  UINT8 legacyFirst = 0;
  const UINT8 legacyEnabled = GetLegacyBootPolicy(&legacyFirst);

  // Stays the result if no attempt runs, as for a memory-mapped path with UEFI boot disabled.
  EFI_STATUS status = EFI_NOT_FOUND;
  if (legacyEnabled != 0 && legacyFirst != 0 && !memoryMapped)
    status = LegacyBootDevicePath(DevicePath, OptionNumber, OptionalData, OptionalDataSize);
  if (IsUefiBootEnabled() != 0 && !bbs) {
    // The mode is set only around the UEFI attempt and cleared however UefiBoot returns, so a
    // legacy attempt that follows runs without it.
    SetBootDeviceModeIfPresent(true);
    status = UefiBoot(DevicePath, OptionNumber, OptionalData, OptionalDataSize);
    SetBootDeviceModeIfPresent(false);
  }
  if (legacyEnabled != 0 && legacyFirst == 0 && !memoryMapped)
    status = LegacyBootDevicePath(DevicePath, OptionNumber, OptionalData, OptionalDataSize);
  return status;
}

}  // namespace bootmanager
