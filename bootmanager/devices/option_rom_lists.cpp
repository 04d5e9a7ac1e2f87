/*
 * Passes PCI devices to InstallLegacyOptionRom, chosen either by listed path texts or by class
 * code below a prefix. Both functions do nothing once mOptionRomsShadowed is set, and both report
 * success whatever single devices do. The class variant connects the PCI devices, collects the
 * paths below each prefix and filters them through ClassSelected.
 */
#include "devices/option_rom_lists.h"

#include "core/bds_entry.h"
#include "devices/device_connection.h"
#include "devices/device_lookup.h"
#include "devices/device_matching.h"
#include "legacy/legacy_bios.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/pci_io.h"

namespace bootmanager {
namespace {

constexpr UINT32 kSubClassRegister = 0x0A;
constexpr UINT32 kBaseClassRegister = 0x0B;
constexpr UINT8 kAnyClass = 0xFF;

// Tests the PCI device found along the path, so a path that continues below a controller is judged
// by that controller's codes. A device that cannot be located, opened or read is not selected.
bool ClassSelected(const PCI_CLASS_ROM_ENTRY& entry, const EFI_DEVICE_PATH_PROTOCOL* path) {
  EFI_HANDLE handle = nullptr;
  if (!LocateAlongPath(&EFI_PCI_IO_PROTOCOL_GUID, path, &handle)) return false;
  auto* pciIo = static_cast<EFI_PCI_IO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_PCI_IO_PROTOCOL_GUID));
  if (pciIo == nullptr) return false;
  UINT8 baseClass = 0;
  UINT8 subClass = 0;
  if (EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, kBaseClassRegister, 1, &baseClass)) ||
      EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, kSubClassRegister, 1, &subClass)))
    return false;
  // Each code matches on its own, with 0xFF as wildcard: an entry of 0x02 and 0xFF accepts base
  // class 0x02 with whatever sub-class was read.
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
  if (List == nullptr || List->PrefixText == nullptr || mOptionRomsShadowed) return EFI_SUCCESS;
  // The search below sees only handles that already exist, so connecting has to come first.
  ConnectAllPciDevices();
  for (const PCI_CLASS_ROM_ENTRY* entry = List; entry->PrefixText != nullptr; ++entry) {
    // The null node text accepts any last node; the class test does the narrowing.
    const MATCH_LIST_ENTRY below = {entry->PrefixText, nullptr};
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> paths;
    UINTN count = 0;
    if (EFI_ERROR(FindDevicesUnderPrefix(&below, paths.Out(), &count))) continue;
    const EFI_DEVICE_PATH_PROTOCOL* path = paths.Get();
    for (UINTN i = 0; i < count && path != nullptr; ++i, path = NextPackedDevicePath(path))
      if (ClassSelected(*entry, path)) InstallLegacyOptionRom(path, nullptr, nullptr);
  }
  return EFI_SUCCESS;
}

}  // namespace bootmanager
