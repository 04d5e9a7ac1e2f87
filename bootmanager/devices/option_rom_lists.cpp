#include "devices/option_rom_lists.h"

#include "devices/device_connection.h"
#include "devices/device_lookup.h"
#include "devices/device_matching.h"
#include "legacy/legacy_bios.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/pool_buffer.h"

namespace bootmanager {
namespace {

constexpr UINT8 kAnyClass = 0xFF;

bool ClassSelected(const PCI_CLASS_ROM_ENTRY& entry, const EFI_DEVICE_PATH_PROTOCOL* path) {
  UINT8 baseClass = 0;
  UINT8 subClass = 0;
  if (!PciClassAlongPath(path, &baseClass, &subClass, nullptr)) return false;
  return (entry.BaseClass == kAnyClass || entry.BaseClass == baseClass) &&
         (entry.SubClass == kAnyClass || entry.SubClass == subClass);
}

}  // namespace

EFI_STATUS InstallOptionRomsForList(const CONNECT_LIST_ENTRY* List) {
  if (mOptionRomsShadowed || List == nullptr) return EFI_SUCCESS;
  for (const CONNECT_LIST_ENTRY* entry = List; entry->DevicePathText != nullptr; ++entry) {
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
    if (EFI_ERROR(TextToDevicePath(entry->DevicePathText, path.Out())) || !path) continue;
    InstallLegacyOptionRom(path.Get(), nullptr, nullptr);
  }
  return EFI_SUCCESS;
}

EFI_STATUS InstallOptionRomsByPciClass(const PCI_CLASS_ROM_ENTRY* List) {
  if (mOptionRomsShadowed || List == nullptr || List->PrefixText == nullptr) return EFI_SUCCESS;
  ConnectAllPciDevices();
  for (const PCI_CLASS_ROM_ENTRY* entry = List; entry->PrefixText != nullptr; ++entry) {
    const MATCH_LIST_ENTRY below = {entry->PrefixText, nullptr};
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> found;
    UINTN count = 0;
    if (EFI_ERROR(FindDevicesUnderPrefix(&below, found.Out(), &count))) continue;
    const EFI_DEVICE_PATH_PROTOCOL* path = found.Get();
    for (UINTN i = 0; i < count && path != nullptr; ++i, path = NextPackedDevicePath(path))
      if (ClassSelected(*entry, path)) InstallLegacyOptionRom(path, nullptr, nullptr);
  }
  return EFI_SUCCESS;
}

}  // namespace bootmanager
