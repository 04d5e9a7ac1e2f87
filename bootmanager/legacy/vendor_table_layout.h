// Offsets and record forms of the vendor boot-order table, shared by the
// files that write its parts.
#pragma once

#include "legacy/legacy_device_order.h"
#include "legacy/vendor_boot_table.h"

namespace bootmanager {

inline constexpr UINTN kVendorGroupTypesOffset = 1;
inline constexpr UINTN kVendorGroupTypesSize = 8;
inline constexpr UINTN kOnBoardRecordsOffset = 50;
inline constexpr UINTN kOnBoardRecordCount = 16;
inline constexpr UINTN kUsbRecordsOffset = 178;
inline constexpr UINTN kUsbRecordCount = 23;
inline constexpr UINTN kFixedSlotsOffset = 362;
inline constexpr UINT16 kFixedSlotFirstIndex = 190;
inline constexpr UINT16 kFixedSlotLastIndex = 199;
inline constexpr UINTN kAddInRecordsOffset = 410;
inline constexpr UINTN kVendorRecordSize = 8;
// The bytes before the add-in records, which run on as far as they are written.
inline constexpr UINTN kVendorTableFixedSize = kAddInRecordsOffset;

inline constexpr UINT8 kListEnd = 0xFF;

// Record kinds (byte 4).
inline constexpr UINT8 kRecordHardDisk = 0;
inline constexpr UINT8 kRecordFloppy = 1;
inline constexpr UINT8 kRecordHub = 4;
inline constexpr UINT8 kRecordCdRom = 5;

// Byte positions inside a record.
enum : UINTN {
  kRecordDeviceFunction = 0,
  kRecordBus = 1,
  kRecordChannelOrPort = 2,
  kRecordParent = 3,
  kRecordKind = 4,
  kRecordLogicalUnit = 5,
  kRecordDeviceNumber = 6,
  kRecordBbsIndex = 7,
};

// The device list of each group of the legacy device order.
struct VENDOR_LIST {
  UINT8 Offset;
  UINT8 Size;
};
inline constexpr VENDOR_LIST kVendorLists[LEGACY_GROUP_COUNT] = {{9, 8}, {17, 16}, {33, 8}, {41, 5}, {46, 4}};

struct VENDOR_RECORD {
  UINT8 Bytes[kVendorRecordSize];
};

// Which bytes of a record are written: bit b for byte b. USB records and
// fixed slots leave the BBS index byte alone; an on-board record without a
// known channel leaves byte 2 alone.
inline constexpr UINT8 kWholeRecord = 0xFF;
inline constexpr UINT8 kRecordWithoutIndex = 0x7F;

// Bytes 0 and 1 of a record from the entry's PCI location; bytes 3 and 5
// 0xFF, the others 0 until set.
inline VENDOR_RECORD RecordOfEntry(const BbsTable& bbs, UINTN index) {
  const WritableByteView entry = bbs.Entry(index);
  UINT32 bus = 0, device = 0, function = 0;
  entry.Read(BBS_BUS_OFFSET, &bus);
  entry.Read(BBS_DEVICE_OFFSET, &device);
  entry.Read(BBS_FUNCTION_OFFSET, &function);
  VENDOR_RECORD record = {};
  record.Bytes[kRecordDeviceFunction] = static_cast<UINT8>(((device & 0x1F) << 3) | (function & 0x7));
  record.Bytes[kRecordBus] = static_cast<UINT8>(bus);
  record.Bytes[kRecordParent] = 0xFF;
  record.Bytes[kRecordLogicalUnit] = 0xFF;
  return record;
}

inline void WriteRecord(const WritableByteView& table, UINTN offset, const VENDOR_RECORD& record, UINT8 bytes) {
  for (UINTN b = 0; b < kVendorRecordSize; ++b)
    if ((bytes >> b) & 1) table.Write<UINT8>(offset + b, record.Bytes[b]);
}

// A list slot; beyond the list's size it reads as the end of the list.
inline UINT8 ReadSlot(const WritableByteView& table, const VENDOR_LIST& list, UINTN k) {
  UINT8 value = kListEnd;
  if (k < list.Size) table.Read(list.Offset + k, &value);
  return value;
}

// Device numbers of USB floppy-class entries: the two floppy kinds count
// each other, so their numbers depend on how many of the other kind came
// before in the same walk.
struct USB_FLOPPY_NUMBERING {
  UINTN FloppyCount = 0;
  UINTN FormattedCount = 0;

  // The number of a floppy (kind 1) or formatted floppy (kind 2) at `index`.
  UINT8 Next(UINTN index, UINT8 kind) {
    if (kind == BBS_USB_KIND_FLOPPY) {
      const UINT8 number = static_cast<UINT8>(index - FormattedCount + 0x3B);
      ++FloppyCount;
      return number;
    }
    ++FormattedCount;
    return static_cast<UINT8>(index - FloppyCount + 0x3D);
  }
};

inline UINT8 UsbHardDiskNumber(UINTN index) { return static_cast<UINT8>(index + 0x47); }
inline UINT8 UsbCdRomNumber(UINTN index) { return static_cast<UINT8>(index + 0x2A); }

// The parts of WriteLegacyBootOrder.
void WriteUsbRecords(const LEGACY_BOOT_ORDER_CONTEXT& Context);
void WriteDeviceLists(const LEGACY_BOOT_ORDER_CONTEXT& Context, const LEGACY_DEVICE_ORDER& Order);

}  // namespace bootmanager
