/*
 * Sorts device paths into boot device kinds: hard disk, CD, network, SD card, ISA floppy or a
 * given BBS type. Most filters first judge the last node, then look up the handle for the path and
 * ask which protocols it carries or whether its media is removable. Where the UEFI protocols are
 * absent, the disk, CD and network filters fall back on the legacy entry of the device. The
 * filters keep no state, so they can be called in any order, but their answers change as
 * controllers get connected.
 */
#include "devices/device_filters.h"

#include "devices/boot_device_type.h"
#include "devices/device_lookup.h"
#include "devices/legacy_device_info.h"
#include "lib/device_path.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/isa_io.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/simple_network.h"

namespace bootmanager {
namespace {

constexpr UINT8 kPciClassNetwork = 0x02;
constexpr UINT8 kPciClassSystemPeripheral = 0x08;
constexpr UINT8 kPciSubClassSdHost = 0x05;
constexpr UINT8 kMediaProtocolSubType = MEDIA_PROTOCOL_DP;

// The BBS node's device type; only its low byte is compared by the filters.
bool BbsDeviceType(const EFI_DEVICE_PATH_PROTOCOL* last, UINT8* deviceType) {
  if ((last->Type & 0x7F) != BBS_DEVICE_PATH) return false;
  // The node length is stored as two bytes, low byte first, and read bytewise because the field
  // has no alignment guarantee.
  const UINTN length = static_cast<UINTN>(last->Length[0]) | (static_cast<UINTN>(last->Length[1]) << 8);
  // The device type takes bytes 4 and 5, right after the 4-byte header, so a shorter node has none
  // to read.
  if (length < 6) return false;
  *deviceType = reinterpret_cast<const UINT8*>(last)[4];
  return true;
}

// USB is not among the subtypes, so a path ending in a USB node is neither an ATA hard disk nor an
// ATAPI CD here.
bool IsDiskMessagingNode(const EFI_DEVICE_PATH_PROTOCOL* last) {
  if ((last->Type & 0x7F) != MESSAGING_DEVICE_PATH) return false;
  return last->SubType == MSG_SATA_DP || last->SubType == MSG_ATAPI_DP || last->SubType == MSG_SCSI_DP ||
         last->SubType == MSG_VENDOR_DP;
}

}  // namespace

// Accepts either of two types; a caller with just one passes it twice. `info` is read only after
// HasLegacyEntry has succeeded, so the order of the conditions matters.
bool HasMassStorageEntry(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 DeviceType, UINT16 OtherDeviceType) {
  LEGACY_DEVICE_INFO info = {};
  return HasLegacyEntry(DevicePath, &info) && info.Class == kBbsClassMassStorage &&
         (info.DeviceType == DeviceType || info.DeviceType == OtherDeviceType);
}

// The class check alone would also accept a card that the legacy BIOS cannot boot, hence the
// second condition.
bool IsLegacyNetworkCard(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  UINT8 baseClass = 0;
  UINT8 subClass = 0;
  return PciClassAlongPath(DevicePath, &baseClass, &subClass, nullptr) && baseClass == kPciClassNetwork &&
         HasLegacyEntry(DevicePath, nullptr);
}

BOOLEAN IsBbsNodeOfType(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8 DeviceType) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePath);
  UINT8 type = 0;
  return last != nullptr && BbsDeviceType(last, &type) && type == DeviceType;
}

BOOLEAN IsAtaHardDisk(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePath);
  if (last == nullptr) return false;
  // Only the node's subtype is tested here, not its BBS device type; without Block I/O,
  // HasMassStorageEntry checks the type below.
  const bool bbsNode = (last->Type & 0x7F) == BBS_DEVICE_PATH && (last->SubType == 1 || last->SubType == 2);
  if (!IsDiskMessagingNode(last) && !bbsNode) return false;
  EFI_HANDLE handle = nullptr;
  if (!LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, DevicePath, &handle)) return false;
  // With Block I/O present the media decides and the legacy entry is not consulted: fixed media
  // makes it a hard disk.
  if (OpenProtocolInterface(handle, &EFI_BLOCK_IO_PROTOCOL_GUID) != nullptr)
    return !ProbeRemovableMedia(DevicePath, nullptr);
  return HasMassStorageEntry(DevicePath, kBbsTypeHardDisk, kBbsTypeHardDisk);
}

BOOLEAN IsAtapiCd(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BOOLEAN* MediaPresent) {
  BOOLEAN present = false;
  // Cleared before the first return, so the caller gets a defined value on each path that answers
  // false early.
  if (MediaPresent != nullptr) *MediaPresent = false;
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePath);
  if (last == nullptr) return false;
  UINT8 bbsType = 0;
  // BEV is let through along with CD-ROM, matching the two types that the legacy check below
  // accepts.
  const bool bbsNode = BbsDeviceType(last, &bbsType) && (bbsType == kBbsTypeCdRom || bbsType == kBbsTypeBev);
  if (!IsDiskMessagingNode(last) && !bbsNode) return false;
  EFI_HANDLE handle = nullptr;
  if (!LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, DevicePath, &handle)) return false;
  if (OpenProtocolInterface(handle, &EFI_BLOCK_IO_PROTOCOL_GUID) != nullptr) {
    const BOOLEAN removable = ProbeRemovableMedia(DevicePath, &present);
    if (MediaPresent != nullptr) *MediaPresent = present;
    // The same probe that IsAtaHardDisk negates, so for a disk messaging node with Block I/O it
    // separates the two kinds. An empty drive still counts as a CD; only *MediaPresent tells the
    // difference.
    return removable;
  }
  // Without Block I/O only the legacy BIOS can boot it, and it counts as loaded.
  if (!HasMassStorageEntry(DevicePath, kBbsTypeCdRom, kBbsTypeBev)) return false;
  if (MediaPresent != nullptr) *MediaPresent = true;
  return true;
}

// Load File must sit on the whole path, because that is the handle to boot from; Simple Network
// may belong to the card further up, as when a path adds an IP node below it.
bool IsUefiNetworkBootDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  return LocateAlongPath(&EFI_SIMPLE_NETWORK_PROTOCOL_GUID, DevicePath, nullptr) &&
         LocateWholePath(&EFI_LOAD_FILE_PROTOCOL_GUID, DevicePath, nullptr);
}

BOOLEAN IsNetworkBootDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (IsEmptyDevicePath(DevicePath)) return false;
  if (IsUefiNetworkBootDevice(DevicePath)) return true;
  // A card without a UEFI stack is offered only when its option ROM gave it a BBS entry.
  return IsLegacyNetworkCard(DevicePath);
}

BOOLEAN IsSdCard(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePath);
  // `last` is needed only at the end, but a path without a last node is turned away before the PCI
  // lookup.
  if (last == nullptr) return false;
  UINT8 baseClass = 0;
  UINT8 subClass = 0;
  EFI_HANDLE pciHandle = nullptr;
  if (!PciClassAlongPath(DevicePath, &baseClass, &subClass, &pciHandle)) return false;
  if (baseClass != kPciClassSystemPeripheral || subClass != kPciSubClassSdHost) return false;
  // Asked of the PCI handle found along the path, not of the card's own handle, since the
  // controller's driver works on the PCI function.
  if (!HandleHasProtocol(pciHandle, &SD_HOST_CONTROLLER_PROTOCOL_GUID)) return false;
  // The checks above also hold for the controller's own path, which ends in a PCI node; the media
  // node singles out the card.
  return (last->Type & 0x7F) == MEDIA_DEVICE_PATH && last->SubType == kMediaProtocolSubType;
}

BOOLEAN IsIsaFloppy(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePath);
  if (last == nullptr) return false;
  const UINT8 type = last->Type & 0x7F;
  // Subtype 1 is the plain form in both node types, the ACPI HID node and the BBS node, so one
  // comparison serves both.
  if ((type != ACPI_DEVICE_PATH && type != BBS_DEVICE_PATH) || last->SubType != 1) return false;
  EFI_HANDLE handle = nullptr;
  if (!LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, DevicePath, &handle)) return false;
  // Both protocols must be on the very handle of the path: ISA I/O shows the bus, Block I/O that a
  // driver has made the drive readable.
  if (OpenProtocolInterface(handle, &EFI_ISA_IO_PROTOCOL_GUID) == nullptr ||
      OpenProtocolInterface(handle, &EFI_BLOCK_IO_PROTOCOL_GUID) == nullptr)
    return false;
  // Fixed ISA disks pass everything above as well; removable media is what remains to tell a
  // floppy from them.
  return ProbeRemovableMedia(DevicePath, nullptr);
}

}  // namespace bootmanager
