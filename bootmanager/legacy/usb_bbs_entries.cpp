#include "legacy/usb_bbs_entries.h"

#include "devices/boot_device_type.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/pci_io.h"

namespace bootmanager {
namespace {

struct USB_INDEX_RANGE {
  UINT16 DeviceType;
  UINT16 First;
  UINT16 Last;
};
constexpr USB_INDEX_RANGE kUsbIndexRanges[] = {{BBS_FLOPPY, 200, 201}, {BBS_HARDDISK, 210, 226}, {BBS_CDROM, 230, 233}};
constexpr UINT16 kFirstUsbIndex = 200;
constexpr UINTN kUsbPathCount = kUsbBbsLastIndex - kFirstUsbIndex + 1;
constexpr UINTN kPortBytesOffset = 62;
constexpr UINTN kPortBytesCount = 7;
constexpr UINT8 kUsbSubClassUfi = 0x04;
constexpr UINT8 kUsbSubClassSff8070i = 0x05;
constexpr UINT8 kScsiCdDvd = 0x05;
constexpr UINT8 kMassStorage = 1;

// The copies of the device paths that the driver put into the platform's
// table, by index from 200; each lives until its entry is taken back (or
// its index given to another device).
constinit EFI_DEVICE_PATH_PROTOCOL* mUsbEntryPaths[kUsbPathCount] = {};

// A device already known by its path at an entry that is still a USB entry.
bool HeldByUsbEntry(const BbsTable& bbs, EFI_DEVICE_PATH_PROTOCOL* const* pathTable,
                    const EFI_DEVICE_PATH_PROTOCOL* path) {
  for (UINT16 i = kFirstUsbIndex; i < bbs.Count(); ++i)
    if (bbs.IsUsbEntry(i) && pathTable[i] != nullptr && DevicePathsEqual(pathTable[i], path)) return true;
  return false;
}

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
void ReadPciLocation(const EFI_DEVICE_PATH_PROTOCOL* path, USB_BBS_DEVICE* device) {
  device->Bus = device->Device = device->Function = 0xFF;
  auto* cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&EFI_PCI_IO_PROTOCOL_GUID, &cursor, &handle))) return;
  EFI_PCI_IO_PROTOCOL* pciIo = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_PCI_IO_PROTOCOL_GUID, reinterpret_cast<VOID**>(&pciIo)))) return;
  UINTN segment = 0, bus = 0, dev = 0, function = 0;
  if (EFI_ERROR(pciIo->GetLocation(pciIo, &segment, &bus, &dev, &function))) return;
  device->Bus = static_cast<UINT32>(bus);
  device->Device = static_cast<UINT32>(dev);
  device->Function = static_cast<UINT32>(function);
}

// The device type and kind of a USB block device, from what its USB
// mass-storage driver keeps for it and from its medium; false for a device
// without media.
bool Classify(EFI_HANDLE handle, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_BLOCK_IO_PROTOCOL* blockIo,
              USB_BBS_DEVICE* device) {
  device->SubClass = UsbInterfaceSubClass(handle);
  UINT8 blockKind = 0;
  if (device->SubClass == kUsbSubClassUfi) {
    device->DeviceType = BBS_FLOPPY;
    device->Kind = BBS_USB_KIND_FLOPPY;
  } else if (PeripheralDeviceType(handle) == kScsiCdDvd) {
    device->DeviceType = BBS_CDROM;
    device->Kind = BBS_USB_KIND_CDROM;
  } else if (device->SubClass == kUsbSubClassSff8070i ||
             (!EFI_ERROR(GetUsbBlockDeviceKind(path, &blockKind)) && blockKind == USB_BLOCK_DEVICE_FLOPPY)) {
    device->DeviceType = BBS_FLOPPY;
    device->Kind = BBS_USB_KIND_FLOPPY_FORMATTED;
  } else if (blockIo->Media != nullptr && blockIo->Media->MediaPresent) {
    device->DeviceType = BBS_HARDDISK;
    device->Kind = BBS_USB_KIND_HARD_DISK;
  } else {
    return false;
  }
  ReadPciLocation(path, device);
  return true;
}

// An entry is made only with its path kept: without it the device would
// look new again at the next attempt.
bool KeepPath(EFI_DEVICE_PATH_PROTOCOL** pathTable, UINT16 index, const EFI_DEVICE_PATH_PROTOCOL* path) {
  EFI_DEVICE_PATH_PROTOCOL* copy = DuplicateDevicePath(path);
  if (copy == nullptr) return false;
  EFI_DEVICE_PATH_PROTOCOL*& kept = mUsbEntryPaths[index - kFirstUsbIndex];
  ReleasePool(kept);
  kept = copy;
  pathTable[index] = copy;
  return true;
}

}  // namespace

UINT16 FreeUsbBbsIndex(const BbsTable& Bbs, UINT16 DeviceType) {
  for (const USB_INDEX_RANGE& range : kUsbIndexRanges) {
    if (range.DeviceType != DeviceType) continue;
    for (UINT16 i = range.First; i <= range.Last && i < Bbs.Count(); ++i)
      if (!Bbs.IsUsbEntry(i)) return i;
  }
  return 0;
}

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
void FillUsbBbsEntry(const BbsTable& Bbs, UINT16 Index, const USB_BBS_DEVICE& Device, const ByteView& Path) {
  WritableByteView entry = Bbs.Entry(Index);
  if (!entry.Fits(0, BBS_TABLE_ENTRY_SIZE)) return;
  __builtin_memset(entry.Data(), 0, BBS_TABLE_ENTRY_SIZE);
  entry.Write<UINT16>(BBS_BOOT_PRIORITY_OFFSET, BBS_UNPRIORITIZED_ENTRY);
  entry.Write<UINT32>(BBS_BUS_OFFSET, Device.Bus);
  entry.Write<UINT32>(BBS_DEVICE_OFFSET, Device.Device);
  entry.Write<UINT32>(BBS_FUNCTION_OFFSET, Device.Function);
  entry.Write<UINT8>(BBS_CLASS_OFFSET, kMassStorage);
  entry.Write<UINT8>(BBS_SUBCLASS_OFFSET, kMassStorage);
  entry.Write<UINT16>(BBS_DEVICE_TYPE_OFFSET, Device.DeviceType);
  entry.Write<UINT16>(BBS_USB_MARK_OFFSET, BBS_USB_MARK);
  entry.Write<UINT8>(BBS_USB_KIND_OFFSET, Device.Kind);
  entry.Write<UINT8>(BBS_USB_SUBCLASS_OFFSET, Device.SubClass);
  entry.Write<UINT32>(BBS_VENDOR_FIELD_0_OFFSET, 0xFFFFFFFF);
  entry.Write<UINT32>(BBS_VENDOR_FIELD_1_OFFSET, 0xFFFFFFFF);
  entry.Write<UINT8>(BBS_VENDOR_FIELD_0_OFFSET, static_cast<UINT8>(Index));
  UINTN port = 0;
  DevicePathWalker walker(Path);
  for (DevicePathNode node; port < kPortBytesCount && walker.Next(&node) && !node.IsEnd();) {
    UINT8 number = 0;
    if (node.Type() == MESSAGING_DEVICE_PATH && node.SubType() == MSG_USB_DP && node.Bytes().Read(4, &number))
      entry.Write<UINT8>(kPortBytesOffset + port++, number);
  }
}

void AddUsbBbsEntries(const BbsTable& Bbs, EFI_DEVICE_PATH_PROTOCOL** PathTable) {
  // The ranges are written only into a table that has room for all of them.
  if (PathTable == nullptr || Bbs.Count() <= kUsbBbsLastIndex) return;
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_BLOCK_IO_PROTOCOL_GUID, nullptr, &count, handles.Out())))
    return;
  for (UINTN h = 0; h < count; ++h) {
    const EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handles.Get()[h]);
    if (path == nullptr || GetBootDeviceType(path) != BOOT_DEVICE_TYPE_USB) continue;
    if (HeldByUsbEntry(Bbs, PathTable, path)) continue;
    EFI_BLOCK_IO_PROTOCOL* blockIo = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles.Get()[h], &EFI_BLOCK_IO_PROTOCOL_GUID,
                                      reinterpret_cast<VOID**>(&blockIo))))
      continue;
    USB_BBS_DEVICE device = {};
    if (!Classify(handles.Get()[h], path, blockIo, &device)) continue;
    const UINT16 index = FreeUsbBbsIndex(Bbs, device.DeviceType);
    if (index == 0 || !KeepPath(PathTable, index, path)) continue;
    FillUsbBbsEntry(Bbs, index, device, ByteView(path, DevicePathSize(path)));
  }
}

void ForgetUsbBbsEntries(EFI_DEVICE_PATH_PROTOCOL** PathTable) {
  for (UINTN slot = 0; slot < kUsbPathCount; ++slot) {
    if (mUsbEntryPaths[slot] == nullptr) continue;
    if (PathTable != nullptr && PathTable[kFirstUsbIndex + slot] == mUsbEntryPaths[slot])
      PathTable[kFirstUsbIndex + slot] = nullptr;
    ReleasePool(mUsbEntryPaths[slot]);
    mUsbEntryPaths[slot] = nullptr;
  }
}

}  // namespace bootmanager
