// Byte buffers that stand for what the legacy BIOS hands the boot manager:
// the legacy region with a "VBI$" block and its vendor table, a BBS table,
// HDD_INFO records and the device path of each entry.
#pragma once

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "legacy/vendor_boot_table.h"

namespace legacy_boot_test {

// Bytes of device-path nodes.
using PathBytes = std::vector<UINT8>;
inline PathBytes Pci(UINT8 device, UINT8 function) { return {1, 1, 6, 0, function, device}; }
inline PathBytes Usb(UINT8 port) { return {3, 5, 6, 0, port, 0}; }
inline PathBytes Unit(UINT8 lun) { return {3, 0x11, 5, 0, lun}; }
inline PathBytes Path(std::initializer_list<PathBytes> nodes) {
  PathBytes path;
  for (const auto& node : nodes) path.insert(path.end(), node.begin(), node.end());
  path.insert(path.end(), {0x7F, 0xFF, 4, 0});
  return path;
}

struct LegacyTables {
  // The vendor table at F000:0000; its "VBI$" block at 0xE0100.
  static constexpr UINT32 kTableAddress = 0xF0000;

  explicit LegacyTables(UINT16 entries = 240)
      : region(bootmanager::LEGACY_REGION_SIZE, 0), bbs(entries * BBS_TABLE_ENTRY_SIZE, 0), paths(entries),
        views(entries), hddInfo(2 * HDD_INFO_SIZE, 0) {
    PutSignature(0x100, static_cast<UINT16>(kTableAddress >> 4), 0);
    for (UINT16 i = 0; i < entries; ++i) SetU16(i, BBS_BOOT_PRIORITY_OFFSET, BBS_IGNORE_ENTRY);
  }

  void PutSignature(UINTN offset, UINT16 segment, UINT16 tableOffset) {
    std::memcpy(&region[offset], "VBI$", 4);
    std::memcpy(&region[offset + 4], &tableOffset, 2);
    std::memcpy(&region[offset + 6], &segment, 2);
  }

  UINT8* EntryAt(UINTN i) { return &bbs[i * BBS_TABLE_ENTRY_SIZE]; }
  void SetU16(UINTN i, UINTN offset, UINT16 v) { std::memcpy(EntryAt(i) + offset, &v, 2); }
  void SetU32(UINTN i, UINTN offset, UINT32 v) { std::memcpy(EntryAt(i) + offset, &v, 4); }
  UINT16 U16(UINTN i, UINTN offset) {
    UINT16 v;
    std::memcpy(&v, EntryAt(i) + offset, 2);
    return v;
  }
  UINT32 U32(UINTN i, UINTN offset) {
    UINT32 v;
    std::memcpy(&v, EntryAt(i) + offset, 4);
    return v;
  }

  // An entry that takes part in the boot order, at PCI bus:device.function.
  void Device(UINTN i, UINT16 type, UINT8 bus = 0, UINT8 device = 0x1F, UINT8 function = 2) {
    SetU16(i, BBS_BOOT_PRIORITY_OFFSET, BBS_UNPRIORITIZED_ENTRY);
    SetU32(i, BBS_BUS_OFFSET, bus);
    SetU32(i, BBS_DEVICE_OFFSET, device);
    SetU32(i, BBS_FUNCTION_OFFSET, function);
    SetU16(i, BBS_DEVICE_TYPE_OFFSET, type);
  }
  // An entry as the driver makes one for a USB mass-storage device.
  void UsbDevice(UINTN i, UINT16 type, UINT8 kind, const PathBytes& path) {
    Device(i, type, 0, 0x14, 0);
    SetU16(i, bootmanager::BBS_USB_MARK_OFFSET, bootmanager::BBS_USB_MARK);
    EntryAt(i)[bootmanager::BBS_USB_KIND_OFFSET] = kind;
    paths[i] = path;
  }
  void ChannelStatus(UINTN channel, UINT16 status) { std::memcpy(&hddInfo[channel * HDD_INFO_SIZE], &status, 2); }

  UINT8 TableByte(UINTN offset) const { return region[kTableAddress - bootmanager::LEGACY_REGION_BASE + offset]; }
  std::vector<UINT8> TableBytes(UINTN offset, UINTN count) const {
    const UINTN start = kTableAddress - bootmanager::LEGACY_REGION_BASE + offset;
    return std::vector<UINT8>(region.begin() + start, region.begin() + start + count);
  }
  std::array<UINT8, 8> Record(UINTN offset) const {
    std::array<UINT8, 8> record;
    for (UINTN b = 0; b < 8; ++b) record[b] = TableByte(offset + b);
    return record;
  }

  // The whole writing step for a boot of entry `pathIndex`.
  EFI_STATUS Write(UINT16 pathIndex) {
    bootmanager::WritableByteView table;
    const EFI_STATUS found = bootmanager::FindVendorBootTable(
        bootmanager::WritableByteView(region.data(), region.size()), bootmanager::LEGACY_REGION_BASE, &table);
    if (EFI_ERROR(found)) return found;
    for (UINTN i = 0; i < paths.size(); ++i) views[i] = bootmanager::ByteView(paths[i].data(), paths[i].size());
    const bootmanager::LEGACY_BOOT_ORDER_CONTEXT context = {
        table,
        bootmanager::BbsTable(bootmanager::WritableByteView(bbs.data(), bbs.size()),
                              static_cast<UINT16>(bbs.size() / BBS_TABLE_ENTRY_SIZE)),
        bootmanager::ByteView(hddInfo.data(), hddInfo.size()),
        views.data(),
    };
    return bootmanager::WriteLegacyBootOrder(context, pathIndex);
  }

  std::vector<UINT8> region;
  std::vector<UINT8> bbs;
  std::vector<PathBytes> paths;
  std::vector<bootmanager::ByteView> views;
  std::vector<UINT8> hddInfo;
};

// List offsets in the vendor table.
constexpr UINTN kFloppyList = 9;
constexpr UINTN kHardDiskList = 17;
constexpr UINTN kCdRomList = 33;
constexpr UINTN kOnBoardRecords = 50;
constexpr UINTN kUsbRecords = 178;
constexpr UINTN kAddInRecords = 410;

}  // namespace legacy_boot_test
