// Short-form boot paths: a path that starts at a firmware-volume file, a
// hard-drive partition or a USB device class instead of at the root of the
// machine. Each expander finds the devices present now that the short node
// names and gives their full paths, with the rest of the short path after
// them. Short paths come from Boot#### values, which the operating system
// may write, so every node is length-checked before its fields are read.
#include "core/bds_entry.h"
#include "devices/boot_device_access.h"
#include "devices/boot_option_providers.h"
#include "devices/device_connection.h"
#include "devices/device_lookup.h"
#include "devices/device_matching.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/usb_io.h"

namespace bootmanager {
namespace {

constexpr UINT16 kAnyId = 0xFFFF;
constexpr UINT8 kAnyClass = 0xFF;
constexpr UINT16 kEnglishLanguage = 0x0409;

// The first node of the path, when the path is well-formed and has one.
bool FirstNode(const EFI_DEVICE_PATH_PROTOCOL* path, DevicePathNode* node) {
  if (path == nullptr || DevicePathSize(path) == 0) return false;
  DevicePathWalker walker(path, DevicePathSize(path));
  return walker.Next(node) && !node->IsEnd();
}

// The short path without its first node: what follows the found device.
const EFI_DEVICE_PATH_PROTOCOL* AfterFirstNode(const EFI_DEVICE_PATH_PROTOCOL* path, const DevicePathNode& first) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(path) + first.Length());
}

EFI_STATUS SinglePath(EFI_DEVICE_PATH_PROTOCOL* path, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  if (path == nullptr) return EFI_OUT_OF_RESOURCES;
  *Paths = path;
  *Count = 1;
  return EFI_SUCCESS;
}

UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return static_cast<UINTN>(node->Length[0]) | (static_cast<UINTN>(node->Length[1]) << 8);
}

// Byte offsets inside a hard-drive node; nodes need not be aligned, so
// fields are read as bytes.
constexpr UINTN kSignatureOffset = 24;
constexpr UINTN kSignatureSize = 16;
constexpr UINTN kMbrTypeOffset = 40;
constexpr UINTN kSignatureTypeOffset = 41;

// The hard-drive node of a device whose partition signature equals the
// short node's; a signature type of 0 (none) identifies nothing.
bool SamePartition(const DevicePathNode& shortNode, const EFI_DEVICE_PATH_PROTOCOL* candidate) {
  if (candidate == nullptr || candidate->Type != MEDIA_DEVICE_PATH || candidate->SubType != MEDIA_HARDDRIVE_DP)
    return false;
  if (NodeLength(candidate) < sizeof(HARDDRIVE_DEVICE_PATH)) return false;
  const UINT8* wanted = shortNode.Bytes().Data();
  const UINT8* found = reinterpret_cast<const UINT8*>(candidate);
  if (wanted[kSignatureTypeOffset] == 0) return false;
  return wanted[kMbrTypeOffset] == found[kMbrTypeOffset] && wanted[kSignatureTypeOffset] == found[kSignatureTypeOffset] &&
         CompareMemory(wanted + kSignatureOffset, found + kSignatureOffset, kSignatureSize) == 0;
}

EFI_DEVICE_PATH_PROTOCOL* FindPartition(const EFI_DEVICE_PATH_PROTOCOL* shortPath, const DevicePathNode& shortNode) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(LocateHandlesByProtocol(&EFI_DEVICE_PATH_PROTOCOL_GUID, &count, handles.Out())))
    return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handles.Get()[i]);
    if (!SamePartition(shortNode, LastDevicePathNode(path))) continue;
    return AppendDevicePath(path, AfterFirstNode(shortPath, shortNode));
  }
  return nullptr;
}

struct UsbPattern {
  UINT16 InterfaceNumber = kAnyId;
  UINT16 VendorId = kAnyId;
  UINT16 ProductId = kAnyId;
  UINT8 DeviceClass = kAnyClass;
  UINT8 DeviceSubClass = kAnyClass;
  UINT8 DeviceProtocol = kAnyClass;
  bool AskSerial = false;
  ByteView Serial;  // the WWID node's serial characters
};

bool ReadUsbPattern(const DevicePathNode& node, UsbPattern* pattern) {
  ByteView bytes = node.Bytes();
  if (node.SubType() == MSG_USB_CLASS_DP) {
    return bytes.Read(4, &pattern->VendorId) && bytes.Read(6, &pattern->ProductId) &&
           bytes.Read(8, &pattern->DeviceClass) && bytes.Read(9, &pattern->DeviceSubClass) &&
           bytes.Read(10, &pattern->DeviceProtocol);
  }
  if (!bytes.Read(4, &pattern->InterfaceNumber) || !bytes.Read(6, &pattern->VendorId) ||
      !bytes.Read(8, &pattern->ProductId))
    return false;
  pattern->AskSerial = true;
  pattern->Serial = bytes.Sub(sizeof(USB_WWID_DEVICE_PATH), bytes.Size() - sizeof(USB_WWID_DEVICE_PATH));
  return true;
}

bool ClassMatches(UINT8 wanted, UINT8 interfaceValue, UINT8 deviceValue) {
  return wanted == kAnyClass || wanted == interfaceValue || wanted == deviceValue;
}

// The device's serial string equals the node's serial: compared up to the
// node serial's terminator, never past the node's serial field.
bool SerialMatches(EFI_USB_IO_PROTOCOL* usbIo, UINT8 serialIndex, ByteView serial) {
  CHAR16* text = nullptr;
  if (EFI_ERROR(usbIo->UsbGetStringDescriptor(usbIo, kEnglishLanguage, serialIndex, &text)) || text == nullptr)
    return false;
  PoolBuffer<CHAR16> owned(text);
  const UINTN characters = serial.Size() / sizeof(CHAR16);
  for (UINTN i = 0; i < characters; ++i) {
    UINT16 wanted = 0;
    serial.Read(i * sizeof(CHAR16), &wanted);
    if (text[i] != wanted) return false;
    if (wanted == 0) return true;
  }
  return text[characters] == 0;
}

// The device path of a USB device that matches the pattern; null for any other handle.
EFI_DEVICE_PATH_PROTOCOL* MatchingUsbDevice(EFI_HANDLE handle, const VOID* context) {
  const auto& pattern = *static_cast<const UsbPattern*>(context);
  auto* usbIo = static_cast<EFI_USB_IO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_USB_IO_PROTOCOL_GUID));
  if (usbIo == nullptr) return nullptr;
  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID));
  if (path == nullptr) return nullptr;
  EFI_USB_INTERFACE_DESCRIPTOR interface = {};
  EFI_USB_DEVICE_DESCRIPTOR device = {};
  if (EFI_ERROR(usbIo->UsbGetInterfaceDescriptor(usbIo, &interface)) ||
      EFI_ERROR(usbIo->UsbGetDeviceDescriptor(usbIo, &device)))
    return nullptr;
  if (pattern.InterfaceNumber != kAnyId) {
    const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path);
    if (last == nullptr || last->Type != MESSAGING_DEVICE_PATH || last->SubType != MSG_USB_DP ||
        NodeLength(last) < sizeof(USB_DEVICE_PATH))
      return nullptr;
    if (reinterpret_cast<const USB_DEVICE_PATH*>(last)->InterfaceNumber != pattern.InterfaceNumber) return nullptr;
  }
  if (pattern.VendorId != kAnyId && pattern.VendorId != device.IdVendor) return nullptr;
  if (pattern.ProductId != kAnyId && pattern.ProductId != device.IdProduct) return nullptr;
  if (!ClassMatches(pattern.DeviceClass, interface.InterfaceClass, device.DeviceClass) ||
      !ClassMatches(pattern.DeviceSubClass, interface.InterfaceSubClass, device.DeviceSubClass) ||
      !ClassMatches(pattern.DeviceProtocol, interface.InterfaceProtocol, device.DeviceProtocol))
    return nullptr;
  if (pattern.AskSerial && !SerialMatches(usbIo, device.StrSerialNumber, pattern.Serial)) return nullptr;
  return path;
}

}  // namespace

EFI_STATUS ExpandFvFileNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                            UINTN* Count) {
  DevicePathNode first;
  if (!FirstNode(DevicePath, &first) || first.Type() != MEDIA_DEVICE_PATH || first.SubType() != MEDIA_PIWG_FW_FILE_DP)
    return EFI_UNSUPPORTED;
  EFI_DEVICE_PATH_PROTOCOL* volume = DevicePathOfHandle(mFvDeviceHandle);
  if (volume == nullptr) return EFI_NOT_FOUND;
  return SinglePath(AppendDevicePath(volume, DevicePath), Paths, Count);
}

EFI_STATUS ExpandHardDriveNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                               UINTN* Count) {
  DevicePathNode first;
  if (!FirstNode(DevicePath, &first) || first.Type() != MEDIA_DEVICE_PATH || first.SubType() != MEDIA_HARDDRIVE_DP)
    return EFI_UNSUPPORTED;
  // A node too short for its signature names no partition.
  if (first.Length() < sizeof(HARDDRIVE_DEVICE_PATH)) return EFI_NOT_FOUND;
  if (mBootDeviceAccess != nullptr) {
    mBootDeviceAccess->SetBootDeviceMode(mBootDeviceAccess, true);
    mBootDeviceAccess->ApplyBootDeviceMode(mBootDeviceAccess);
  }
  EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
  for (const CONNECT_LIST_ENTRY* entry = HardDriveConnectList; entry->DevicePathText != nullptr && found == nullptr;
       ++entry) {
    if (ConnectListEntry(entry, false)) found = FindPartition(DevicePath, first);
  }
  SetBootDeviceModeIfPresent(false);
  if (found == nullptr) return EFI_NOT_FOUND;
  return SinglePath(found, Paths, Count);
}

EFI_STATUS ExpandUsbNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  DevicePathNode first;
  if (!FirstNode(DevicePath, &first) || first.Type() != MESSAGING_DEVICE_PATH ||
      (first.SubType() != MSG_USB_CLASS_DP && first.SubType() != MSG_USB_WWID_DP))
    return EFI_UNSUPPORTED;
  UsbPattern pattern;
  if (!ReadUsbPattern(first, &pattern)) return EFI_UNSUPPORTED;
  for (const CONNECT_LIST_ENTRY* entry = UsbHostConnectList; entry->DevicePathText != nullptr; ++entry)
    ConnectListEntry(entry, false);
  const EFI_STATUS status = CollectHandlePaths(&EFI_USB_IO_PROTOCOL_GUID, MatchingUsbDevice, &pattern, Paths, Count);
  return status == EFI_NOT_FOUND ? EFI_UNSUPPORTED : status;
}

EFI_STATUS ExpandShortFormDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                     UINTN* Count) {
  if (DevicePath == nullptr || Paths == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  *Paths = nullptr;
  *Count = 0;
  using Expander = EFI_STATUS (*)(const EFI_DEVICE_PATH_PROTOCOL*, EFI_DEVICE_PATH_PROTOCOL**, UINTN*);
  constexpr Expander kExpanders[] = {ExpandBootOptionProtocolNode, ExpandFvFileNode, ExpandHardDriveNode,
                                     ExpandUsbNode};
  for (Expander expand : kExpanders)
    if (!EFI_ERROR(expand(DevicePath, Paths, Count))) return EFI_SUCCESS;
  return EFI_NOT_FOUND;
}

EFI_DEVICE_PATH_PROTOCOL* ExpandOrDuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  EFI_DEVICE_PATH_PROTOCOL* paths = nullptr;
  UINTN count = 0;
  if (!EFI_ERROR(ExpandShortFormDevicePath(DevicePath, &paths, &count))) return paths;
  return DuplicateDevicePath(DevicePath);
}

}  // namespace bootmanager
