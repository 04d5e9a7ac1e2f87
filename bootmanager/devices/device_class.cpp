/*
 * Sorts a concrete device path into one of nine device classes and names the provider GUID that
 * belongs to it. Each class is a test function in DeviceClassTable, and MatchDeviceClass runs them
 * in order until one accepts the path. The tests combine the type of the path's last node with
 * what the firmware knows about the device: its protocols, its media or its legacy BIOS entry.
 * GetDeviceClassGuid first checks for a BootOptionProtocol node, which already carries its
 * provider's GUID, and runs the table only for other paths. The position in the table is the class
 * index callers see, so reordering the rows changes both the priority and the numbering.
 */
#include "devices/device_class.h"

#include "devices/boot_device_type.h"
#include "devices/boot_option_node.h"
#include "devices/device_filters.h"
#include "devices/device_lookup.h"
#include "devices/legacy_device_info.h"
#include "lib/device_path.h"
#include "protocols/boot_option_provider.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/pxe_base_code.h"

namespace bootmanager {
namespace {

bool IsUsbHdd(const EFI_DEVICE_PATH_PROTOCOL* path) { return IsUsbBlockDeviceOfKind(path, USB_BLOCK_DEVICE_HARD_DISK); }
bool IsUsbCd(const EFI_DEVICE_PATH_PROTOCOL* path) { return IsUsbBlockDeviceOfKind(path, USB_BLOCK_DEVICE_CD_DVD); }
bool IsUsbFdd(const EFI_DEVICE_PATH_PROTOCOL* path) { return IsUsbBlockDeviceOfKind(path, USB_BLOCK_DEVICE_FLOPPY); }

// The ATA classes: a SATA or ATAPI device (or a BBS node of the type) that
// is a device of its own, told apart by its media.
bool IsAtaClass(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8 bbsType, bool removable) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path);
  if (last == nullptr) return false;
  const bool ataNode = (last->Type & 0x7F) == MESSAGING_DEVICE_PATH &&
                       (last->SubType == MSG_SATA_DP || last->SubType == MSG_ATAPI_DP);
  if (!ataNode && !IsBbsNodeOfType(path, bbsType)) return false;
  EFI_HANDLE handle = nullptr;
  // The whole path must resolve to a handle; a handle for just the controller above the device
  // does not count.
  if (!LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, path, &handle)) return false;
  auto* blockIo = static_cast<EFI_BLOCK_IO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_BLOCK_IO_PROTOCOL_GUID));
  // When Block I/O is present its media flag settles the class alone. The legacy entry is
  // consulted only for a device without Block I/O.
  if (blockIo != nullptr) return blockIo->Media != nullptr && (blockIo->Media->RemovableMedia != 0) == removable;
  return HasMassStorageEntry(path, bbsType, bbsType);
}
bool IsAtaHddClass(const EFI_DEVICE_PATH_PROTOCOL* path) { return IsAtaClass(path, kBbsTypeHardDisk, false); }
// A SATA drive with removable media fails IsAtaHddClass and is accepted here, which gives it index
// 4 instead of 3.
bool IsAtapiCdClass(const EFI_DEVICE_PATH_PROTOCOL* path) { return IsAtaClass(path, kBbsTypeCdRom, true); }

bool IsNetworkClass(const EFI_DEVICE_PATH_PROTOCOL* path) {
  if (IsEmptyDevicePath(path)) return false;
  return LocateWholePath(&EFI_PXE_BASE_CODE_PROTOCOL_GUID, path, nullptr) || IsLegacyNetworkCard(path);
}

bool IsBevClass(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return IsBbsNodeOfType(path, kBbsTypeBev) && HasLegacyEntry(path, nullptr);
}

bool IsPciScsiClass(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path);
  if (last == nullptr || (last->Type & 0x7F) != MESSAGING_DEVICE_PATH || last->SubType != MSG_SCSI_DP) return false;
  EFI_HANDLE handle = nullptr;
  // Unlike the ATA test, this does not ask for the whole path to resolve, so the handle found must
  // prove itself by carrying Block I/O.
  if (LocateAlongPath(&EFI_DEVICE_PATH_PROTOCOL_GUID, path, &handle) && HandleHasProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID))
    return true;
  // One range covers both kinds of legacy entry, since this class does not separate SCSI disks
  // from SCSI CD drives.
  return HasMassStorageEntry(path, kBbsTypeHardDisk, kBbsTypeCdRom);
}

bool IsSdCardClass(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path);
  if (last == nullptr || (last->Type & 0x7F) != MEDIA_DEVICE_PATH) return false;
  UINT8 baseClass = 0;
  UINT8 subClass = 0;
  EFI_HANDLE pciHandle = nullptr;
  // The order matters: the class bytes and pciHandle are used only after PciClassAlongPath has
  // succeeded.
  return PciClassAlongPath(path, &baseClass, &subClass, &pciHandle) && baseClass == 0x08 && subClass == 0x05 &&
         HandleHasProtocol(pciHandle, &SD_HOST_CONTROLLER_PROTOCOL_GUID);
}

struct DeviceClassEntry {
  bool (*Test)(const EFI_DEVICE_PATH_PROTOCOL* path);
  const EFI_GUID* ProviderGuid;
};

// The USB tests come first: a USB disk's path also ends in a messaging node.
constexpr DeviceClassEntry DeviceClassTable[kDeviceClassCount] = {
    {IsUsbHdd, &USB_HDD_BOOT_OPTION_PROVIDER_GUID},     {IsUsbCd, &USB_CD_BOOT_OPTION_PROVIDER_GUID},
    {IsUsbFdd, &USB_FDD_BOOT_OPTION_PROVIDER_GUID},     {IsAtaHddClass, &ATA_HDD_BOOT_OPTION_PROVIDER_GUID},
    {IsAtapiCdClass, &ATAPI_CD_BOOT_OPTION_PROVIDER_GUID}, {IsNetworkClass, &PCI_LAN_BOOT_OPTION_PROVIDER_GUID},
    {IsBevClass, &BEV_BOOT_OPTION_PROVIDER_GUID},       {IsPciScsiClass, &PCI_SCSI_DEVICE_CLASS_GUID},
    {IsSdCardClass, &SD_CARD_BOOT_OPTION_PROVIDER_GUID},
};

}  // namespace

BOOLEAN MatchDeviceClass(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINTN* Index) {
  // Written before any test, so a caller that ignores the result still holds an index that
  // GetDeviceClassProviderGuid rejects.
  if (Index != nullptr) *Index = kNoDeviceClass;
  if (DevicePath == nullptr) return false;
  for (UINTN i = 0; i < kDeviceClassCount; ++i) {
    if (!DeviceClassTable[i].Test(DevicePath)) continue;
    if (Index != nullptr) *Index = i;
    return true;
  }
  return false;
}

EFI_STATUS GetDeviceClassProviderGuid(UINTN Index, const EFI_GUID** Guid) {
  if (Guid == nullptr || Index >= kDeviceClassCount) return EFI_INVALID_PARAMETER;
  *Guid = DeviceClassTable[Index].ProviderGuid;
  return EFI_SUCCESS;
}

EFI_STATUS GetDeviceClassGuid(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_GUID** Guid) {
  if (DevicePath == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  // Callers receive pointers into read-only data; they only read them.
  *Guid = const_cast<EFI_GUID*>(&UNKNOWN_DEVICE_CLASS_GUID);
  BootOptionNode node;
  // For such a node the result points into DevicePath itself. It is valid only while that path is,
  // and may be unaligned, so it should be read bytewise.
  if (ParseBootOptionNode(DevicePath, &node)) {
    *Guid = const_cast<EFI_GUID*>(node.ProviderGuidInPath);
    return EFI_SUCCESS;
  }
  UINTN index = kNoDeviceClass;
  if (!MatchDeviceClass(DevicePath, &index)) return EFI_UNSUPPORTED;
  *Guid = const_cast<EFI_GUID*>(DeviceClassTable[index].ProviderGuid);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
