#include "legacy/vendor_boot_table.h"

#include "legacy/vendor_table_layout.h"

namespace bootmanager {
namespace {

constexpr UINT32 kVendorSignature = 0x24494256;  // "VBI$"
constexpr UINTN kSignatureAlignment = 16;
constexpr UINTN kTableOffsetField = 4;
constexpr UINTN kTableSegmentField = 6;
constexpr UINTN kHardDiskGroup = 1;
constexpr UINT16 kDriveNumberFirstIndex = 17;
constexpr UINT16 kDriveNumberLastIndex = 32;
constexpr UINT8 kFirstHardDiskDrive = 0x80;

// Step 7 of a boot: the slot that holds the booted entry's device number
// changes places with slot 0 of its list.
// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
void PutDeviceFirst(const LEGACY_BOOT_ORDER_CONTEXT& context, UINT16 pathIndex) {
  const UINTN group = LegacyGroupOfType(context.Bbs.DeviceType(pathIndex));
  if (group == LEGACY_GROUP_COUNT) return;
  const VENDOR_LIST& list = kVendorLists[group];
  const UINT8 number = static_cast<UINT8>(context.Bbs.DeviceNumber(pathIndex));
  for (UINTN k = 0; k < list.Size; ++k) {
    const UINT8 value = ReadSlot(context.Table, list, k);
    if (value == kListEnd) return;
    if (value != number) continue;
    const UINT8 first = ReadSlot(context.Table, list, 0);
    context.Table.Write<UINT8>(list.Offset, value);
    context.Table.Write<UINT8>(list.Offset + k, first);
    return;
  }
}

// The BIOS drive number of an add-in hard disk follows its slot in the
// hard-disk list; only the BBS indexes 17 to 32 are given one.
void AssignDriveNumbers(const LEGACY_BOOT_ORDER_CONTEXT& context) {
  const VENDOR_LIST& list = kVendorLists[kHardDiskGroup];
  for (UINTN j = 0; j < list.Size; ++j) {
    const UINT8 value = ReadSlot(context.Table, list, j);
    if (value == kListEnd) continue;
    for (UINT16 i = kDriveNumberFirstIndex; i <= kDriveNumberLastIndex && i < context.Bbs.Count(); ++i) {
      if (context.Bbs.DeviceNumber(i) != value) continue;
      context.Bbs.Set<UINT8>(i, BBS_ASSIGNED_DRIVE_NUMBER_OFFSET, static_cast<UINT8>(kFirstHardDiskDrive + j));
      break;
    }
  }
}

}  // namespace

EFI_STATUS FindVendorBootTable(WritableByteView Region, UINT32 RegionBase, WritableByteView* Table) {
  if (Table == nullptr) return EFI_INVALID_PARAMETER;
  *Table = WritableByteView();
  for (UINTN offset = 0; Region.Fits(offset, kTableSegmentField + sizeof(UINT16)); offset += kSignatureAlignment) {
    UINT32 signature = 0;
    if (!Region.Read(offset, &signature) || signature != kVendorSignature) continue;
    UINT16 tableOffset = 0;
    UINT16 tableSegment = 0;
    Region.Read(offset + kTableOffsetField, &tableOffset);
    Region.Read(offset + kTableSegmentField, &tableSegment);
    const UINT32 address = (static_cast<UINT32>(tableSegment) << 4) + tableOffset;
    // The table is written, so it must lie in the region that the legacy
    // region protocol unlocks, fixed part and all.
    if (address == 0 || address < RegionBase) return EFI_NOT_FOUND;
    const UINTN start = address - RegionBase;
    if (!Region.Fits(start, kVendorTableFixedSize)) return EFI_NOT_FOUND;
    *Table = Region.Sub(start, Region.Size() - start);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS WriteLegacyBootOrder(const LEGACY_BOOT_ORDER_CONTEXT& Context, UINT16 PathIndex) {
  if (PathIndex >= Context.Bbs.Count() || Context.Paths == nullptr) return EFI_NOT_FOUND;
  LEGACY_DEVICE_ORDER order;
  EFI_STATUS status = BuildLegacyDeviceOrder(Context.Bbs, &order);
  if (EFI_ERROR(status)) return status;
  status = WriteBootPriorities(Context.Bbs, order, PathIndex,
                               Context.Table.Sub(kVendorGroupTypesOffset, kVendorGroupTypesSize));
  if (EFI_ERROR(status)) return status;
  WriteUsbRecords(Context);
  WriteDeviceLists(Context, order);
  PutDeviceFirst(Context, PathIndex);
  AssignDriveNumbers(Context);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
