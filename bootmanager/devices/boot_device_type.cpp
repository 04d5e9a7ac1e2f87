/*
 * Classifies boot devices in two stages: first by the nodes of the device path alone, then, for
 * USB, by querying the device and if necessary reading its first block. The path stage touches no
 * hardware and screens what the USB stage accepts. Block I/O is taken only from a handle matching
 * the whole path, so a parent device does not answer for its child. A separate probe reports
 * removable media and may read a block to refresh the drive's media state.
 */
#include "devices/boot_device_type.h"

#include "devices/device_lookup.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/usb_io.h"

namespace bootmanager {
namespace {

// The upper half of the compressed EISA ID for PNP0604, 0x060441D0.
constexpr UINT16 kFloppyHidHigh = 0x0604;
constexpr UINT8 kScsiDirectAccess = 0x00;
constexpr UINT8 kScsiCdDvd = 0x05;
constexpr UINT8 kUsbSubClassUfi = 0x04;
// Peripheral types are masked to at most 0x1F, so this value matches neither type constant and
// such a device goes on to the boot-sector test.
constexpr UINT8 kUnknown = 0xFF;
constexpr UINTN kBootSectorSize = 512;
// Counts the repeats after the first read, giving at most five reads.
constexpr int kMediaChangedRetries = 4;

// A logical-unit node says nothing about its bus, so the node before it decides: directly after a
// USB node it gives 0x0305, otherwise 0x03FF.
UINT16 MessagingType(const DevicePathNode& node, bool afterUsb) {
  switch (node.SubType()) {
    case MSG_ATAPI_DP:
    case MSG_SATA_DP:
      return BOOT_DEVICE_TYPE_ATA;
    case MSG_SCSI_DP:
      return BOOT_DEVICE_TYPE_SCSI;
    case MSG_USB_DP:
      return BOOT_DEVICE_TYPE_USB;
    case MSG_DEVICE_LOGICAL_UNIT_DP:
      return afterUsb ? BOOT_DEVICE_TYPE_USB : BOOT_DEVICE_TYPE_OTHER_MESSAGING;
    default:
      return BOOT_DEVICE_TYPE_OTHER_MESSAGING;
  }
}

// The Block I/O of the handle that carries the whole path, and that handle;
// null when the path ends below or beside a block device.
EFI_BLOCK_IO_PROTOCOL* BlockIoOfWholePath(const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle) {
  if (!LocateWholePath(&EFI_BLOCK_IO_PROTOCOL_GUID, path, handle)) return nullptr;
  return static_cast<EFI_BLOCK_IO_PROTOCOL*>(OpenProtocolInterface(*handle, &EFI_BLOCK_IO_PROTOCOL_GUID));
}

// A FAT boot sector straight on the medium: the boot signature, and either
// the extended boot signature of FAT12/16 (byte 38) or that of FAT32 (byte
// 66) with a media descriptor other than that of a fixed disk.
bool IsPartitionlessFat(const UINT8* sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  // The media descriptor matters only for the FAT32 test; a 0x29 at byte 38 is enough by itself.
  return sector[38] == 0x29 || (sector[66] == 0x29 && sector[21] != 0xF8);
}

}  // namespace

// The SCSI peripheral device type that the USB mass-storage driver read
// from the device, through the disk information it publishes.
UINT8 PeripheralDeviceType(EFI_HANDLE handle) {
  auto* diskInfo = static_cast<EFI_DISK_INFO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_DISK_INFO_PROTOCOL_GUID));
  if (diskInfo == nullptr) return kUnknown;
  UINT8 inquiry[36] = {};
  UINT32 size = sizeof(inquiry);
  // An empty answer must count as unknown, because the zeroed buffer would otherwise read as type
  // 0x00, direct access.
  if (EFI_ERROR(diskInfo->Inquiry(diskInfo, inquiry, &size)) || size == 0) return kUnknown;
  // The low five bits hold the type and the upper three a qualifier, so 0x25 gives 0x05.
  return inquiry[0] & 0x1F;
}

UINT8 UsbInterfaceSubClass(EFI_HANDLE handle) {
  auto* usbIo = static_cast<EFI_USB_IO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_USB_IO_PROTOCOL_GUID));
  if (usbIo == nullptr) return kUnknown;
  EFI_USB_INTERFACE_DESCRIPTOR descriptor = {};
  if (EFI_ERROR(usbIo->UsbGetInterfaceDescriptor(usbIo, &descriptor))) return kUnknown;
  return descriptor.InterfaceSubClass;
}

// Walks the path with one node of lookahead until a node settles the type. In a path of PCI root,
// PCI, USB and hard-drive nodes, the USB node is not last and is passed over, and the hard-drive
// node gives 0x0401. Without the last node the same path gives 0x0305.
UINT16 GetBootDeviceType(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (DevicePath == nullptr) return BOOT_DEVICE_TYPE_NONE;
  DevicePathWalker walker(DevicePath, MAX_DEVICE_PATH_SIZE);
  DevicePathNode node;
  if (!walker.Next(&node)) return BOOT_DEVICE_TYPE_NONE;
  bool previousWasUsb = false;
  for (;;) {
    if (node.IsEnd()) return BOOT_DEVICE_TYPE_NONE;
    DevicePathNode next;
    const bool hasNext = walker.Next(&next);
    if (!hasNext) return BOOT_DEVICE_TYPE_NONE;  // malformed: no end node
    switch (node.Type()) {
      case ACPI_DEVICE_PATH: {
        // The HID follows the four-byte node header.
        UINT32 hid = 0;
        if (node.Bytes().Read(4, &hid) && (hid >> 16) == kFloppyHidHigh) return BOOT_DEVICE_TYPE_ACPI_FLOPPY;
        break;
      }
      case MESSAGING_DEVICE_PATH:
        // A messaging node names the device only when it ends the path; further nodes may refine
        // it, as a partition node does.
        if (next.IsEnd()) return MessagingType(node, previousWasUsb);
        break;
      case MEDIA_DEVICE_PATH:
        if (node.SubType() == MEDIA_HARDDRIVE_DP) return BOOT_DEVICE_TYPE_HARD_DRIVE;
        if (node.SubType() == MEDIA_CDROM_DP) return BOOT_DEVICE_TYPE_CDROM;
        break;
      case BBS_DEVICE_PATH:
        return BOOT_DEVICE_TYPE_BBS;
      default:
        break;
    }
    // Must be set before `node` advances, as it describes the predecessor of the next node
    // examined.
    previousWasUsb = node.Type() == MESSAGING_DEVICE_PATH && node.SubType() == MSG_USB_DP;
    node = next;
  }
}

// Tests run from specific to general: UFI floppy, then CD/DVD, then hard disk as the default,
// which a boot sector can still turn into floppy. Once hard disk is set, a failed allocation or
// read leaves it in place and the call still succeeds.
EFI_STATUS GetUsbBlockDeviceKind(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8* Kind) {
  if (Kind == nullptr) return EFI_INVALID_PARAMETER;
  if (GetBootDeviceType(DevicePath) != BOOT_DEVICE_TYPE_USB) return EFI_NOT_FOUND;
  EFI_HANDLE handle = nullptr;
  EFI_BLOCK_IO_PROTOCOL* blockIo = BlockIoOfWholePath(DevicePath, &handle);
  if (blockIo == nullptr) return EFI_NOT_FOUND;

  const UINT8 peripheral = PeripheralDeviceType(handle);
  // The sub-class is queried only for direct-access devices, since floppies and disks share that
  // peripheral type.
  if (peripheral == kScsiDirectAccess && UsbInterfaceSubClass(handle) == kUsbSubClassUfi) {
    *Kind = USB_BLOCK_DEVICE_FLOPPY;
    return EFI_SUCCESS;
  }
  if (peripheral == kScsiCdDvd) {
    *Kind = USB_BLOCK_DEVICE_CD_DVD;
    return EFI_SUCCESS;
  }
  *Kind = USB_BLOCK_DEVICE_HARD_DISK;
  const UINT32 blockSize = blockIo->Media->BlockSize;
  // A block too small for a boot sector cannot hold one.
  if (blockSize < kBootSectorSize) return EFI_SUCCESS;
  // ReadBlocks transfers whole blocks, so a 4096-byte block needs the full 4096 bytes although
  // only the first 512 are examined.
  PoolBuffer<UINT8> sector(AllocateBootPool(blockSize));
  if (!sector) return EFI_SUCCESS;
  if (!EFI_ERROR(blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 0, blockSize, sector.Get())) &&
      IsPartitionlessFat(sector.Get()))
    *Kind = USB_BLOCK_DEVICE_FLOPPY;
  return EFI_SUCCESS;
}

bool IsUsbBlockDeviceOfKind(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT8 Kind) {
  // Zero is not one of the USB_BLOCK_DEVICE kinds.
  UINT8 found = 0;
  return !EFI_ERROR(GetUsbBlockDeviceKind(DevicePath, &found)) && found == Kind;
}

// False also covers an empty path and a path without Block I/O; in those cases *MediaPresent is
// left untouched.
BOOLEAN ProbeRemovableMedia(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, BOOLEAN* MediaPresent) {
  // Masking the top bit makes 0xFF count as an end node as well as 0x7F.
  if (DevicePath == nullptr || (DevicePath->Type & 0x7F) == END_DEVICE_PATH_TYPE) return false;
  EFI_HANDLE handle = nullptr;
  EFI_BLOCK_IO_PROTOCOL* blockIo = BlockIoOfWholePath(DevicePath, &handle);
  if (blockIo == nullptr) return false;
  if (MediaPresent != nullptr) {
    *MediaPresent = blockIo->Media->MediaPresent;
    if (!*MediaPresent && blockIo->Media->RemovableMedia) {
      // A read makes the drive look at its medium; a changed medium is reported once per read.
      const UINT32 blockSize = blockIo->Media->BlockSize;
      // A reported block size of 0 still requests one byte rather than an empty allocation.
      PoolBuffer<UINT8> block(AllocateBootPool(blockSize != 0 ? blockSize : 1));
      if (block) {
        EFI_STATUS status = blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 0, blockSize, block.Get());
        // Each retry fetches MediaId again, because the driver assigns a new one when the medium
        // changes. The data read is discarded; only the refreshed Media fields are used
        // afterwards.
        for (int retry = 0; status == EFI_MEDIA_CHANGED && retry < kMediaChangedRetries; ++retry)
          status = blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 0, blockSize, block.Get());
      }
      *MediaPresent = blockIo->Media->MediaPresent;
    }
  }
  return blockIo->Media->RemovableMedia;
}

}  // namespace bootmanager
