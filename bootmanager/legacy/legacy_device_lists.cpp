// The device lists of the vendor boot-order table, group by group, with the
// records that name the on-board, add-in and fixed-slot devices, and the
// sorting and renumbering of the on-board records.
#include "legacy/vendor_table_layout.h"

namespace bootmanager {
namespace {

constexpr UINT16 kOnBoardLimit = 17;      // on-board devices have BBS indexes below this
constexpr UINT16 kAddInDiskFirst = 100;   // add-in hard disks: 100 to 189
constexpr UINT16 kUsbCdRomFirst = 230;
constexpr UINT16 kUsbCdRomLast = 233;
constexpr UINT8 kFirstFixedFloppyNumber = 10;
constexpr UINT8 kLastFixedFloppyNumber = 11;
constexpr UINT8 kFirstMidDiskNumber = 16;
constexpr UINT8 kFirstCdRomAddInNumber = 20;
constexpr UINT8 kFirstAddInDiskNumber = 42;
constexpr UINT8 kFirstFixedDiskNumber = 54;
constexpr UINT8 kNoChannel = 0xFF;

class ListWriter {
 public:
  ListWriter(const LEGACY_BOOT_ORDER_CONTEXT& context) : c_(context) {}

  void Floppies(const LEGACY_DEVICE_ORDER& order, const LEGACY_DEVICE_GROUP& group) {
    const VENDOR_LIST& list = kVendorLists[0];
    UINT8 fixedNumber = kFirstFixedFloppyNumber;
    USB_FLOPPY_NUMBERING usb;
    for (UINTN k = 0; k < group.Count && k < list.Size; ++k) {
      const UINT16 i = order.Index(group, k);
      if (i < kFixedSlotFirstIndex) {
        Put(list, k, i, i == 0 ? 0 : 2);
      } else if (i <= kFixedSlotLastIndex) {
        if (fixedNumber > kLastFixedFloppyNumber) continue;
        WriteEntryRecord(FixedSlotOffset(i), i, static_cast<UINT8>(i - kFixedSlotFirstIndex), kRecordFloppy,
                         fixedNumber, kRecordWithoutIndex);
        Put(list, k, i, fixedNumber++);
      } else if (c_.Bbs.IsUsbEntry(i)) {
        const UINT8 kind = c_.Bbs.UsbKind(i);
        if (kind == BBS_USB_KIND_FLOPPY || kind == BBS_USB_KIND_FLOPPY_FORMATTED) {
          Put(list, k, i, usb.Next(i, kind));
        } else {
          c_.Bbs.SetDeviceNumber(i, ReadSlot(c_.Table, list, k));
        }
      }
    }
  }

  void HardDisks(const LEGACY_DEVICE_ORDER& order, const LEGACY_DEVICE_GROUP& group) {
    const VENDOR_LIST& list = kVendorLists[1];
    const UINTN groupFirst = onBoard_;
    UINT8 provisional = 0;
    UINT8 midNumber = kFirstMidDiskNumber;
    UINT8 addInNumber = kFirstAddInDiskNumber;
    UINT8 fixedNumber = kFirstFixedDiskNumber;
    for (UINTN k = 0; k < group.Count && k < list.Size; ++k) {
      const UINT16 i = order.Index(group, k);
      if (i < kOnBoardLimit) {
        if (OnBoard(i, kRecordHardDisk, provisional)) SetSlot(list, k, provisional++);
      } else if (i < kAddInDiskFirst) {
        Put(list, k, i, midNumber++);
      } else if (i < kFixedSlotFirstIndex) {
        AddIn(i, kRecordHardDisk, addInNumber);
        Put(list, k, i, addInNumber++);
      } else if (i <= kFixedSlotLastIndex) {
        WriteEntryRecord(FixedSlotOffset(i), i, fixedNumber, kRecordHardDisk, fixedNumber, kRecordWithoutIndex);
        Put(list, k, i, fixedNumber++);
      } else {
        Put(list, k, i, UsbHardDiskNumber(i));
      }
    }
    SortAndRenumber(list, groupFirst, group.Count);
  }

  void CdRoms(const LEGACY_DEVICE_ORDER& order, const LEGACY_DEVICE_GROUP& group) {
    const VENDOR_LIST& list = kVendorLists[2];
    const UINTN groupFirst = onBoard_;
    UINT8 provisional = 0;
    UINT8 addInNumber = kFirstCdRomAddInNumber;
    for (UINTN k = 0; k < group.Count && k < list.Size; ++k) {
      const UINT16 i = order.Index(group, k);
      if (i < kOnBoardLimit) {
        if (OnBoard(i, kRecordCdRom, provisional)) SetSlot(list, k, provisional++);
      } else if (i < kFixedSlotFirstIndex) {
        AddIn(i, kRecordCdRom, addInNumber);
        Put(list, k, i, addInNumber++);
      } else if (i >= kUsbCdRomFirst && i <= kUsbCdRomLast) {
        Put(list, k, i, UsbCdRomNumber(i));
      }
    }
    SortAndRenumber(list, groupFirst, group.Count);
  }

  // Network cards and BEV devices are numbered by their place in the group.
  void Numbered(const LEGACY_DEVICE_ORDER& order, const LEGACY_DEVICE_GROUP& group, const VENDOR_LIST& list) {
    for (UINTN k = 0; k < group.Count && k < list.Size; ++k)
      Put(list, k, order.Index(group, k), static_cast<UINT8>(k));
  }

 private:
  static UINTN FixedSlotOffset(UINT16 index) {
    return kFixedSlotsOffset + static_cast<UINTN>(index - kFixedSlotFirstIndex) * kVendorRecordSize;
  }
  static UINTN OnBoardOffset(UINTN position) { return kOnBoardRecordsOffset + position * kVendorRecordSize; }

  void SetSlot(const VENDOR_LIST& list, UINTN k, UINT8 number) { c_.Table.Write<UINT8>(list.Offset + k, number); }
  void Put(const VENDOR_LIST& list, UINTN k, UINT16 index, UINT8 number) {
    SetSlot(list, k, number);
    c_.Bbs.SetDeviceNumber(index, number);
  }

  // The IDE channel of an on-board device from the legacy BIOS's HDD_INFO
  // record of its channel pair; kNoChannel when the record says neither.
  UINT8 ChannelCode(UINT16 index) const {
    if (index == 0) return kNoChannel;
    const UINTN position = index - 1u;
    UINT16 status = 0;
    if (!c_.HddInfo.Read((position / 2) * HDD_INFO_SIZE + HDD_INFO_STATUS_OFFSET, &status)) return kNoChannel;
    const UINT8 slave = static_cast<UINT8>(position & 1);
    if (status & HDD_PRIMARY) return slave;
    if (status & HDD_SECONDARY) return static_cast<UINT8>(2 + slave);
    return kNoChannel;
  }

  // An on-board record with a provisional number. The on-board area holds
  // 16 records; a device beyond them is left out rather than written over
  // the USB records that follow.
  bool OnBoard(UINT16 index, UINT8 kind, UINT8 provisional) {
    if (onBoard_ >= kOnBoardRecordCount) return false;
    const UINT8 channel = ChannelCode(index);
    const UINT8 bytes = channel == kNoChannel ? static_cast<UINT8>(kWholeRecord & ~(1u << kRecordChannelOrPort))
                                              : kWholeRecord;
    WriteEntryRecord(OnBoardOffset(onBoard_++), index, channel, kind, provisional, bytes);
    return true;
  }

  void AddIn(UINT16 index, UINT8 kind, UINT8 number) {
    WriteEntryRecord(kAddInRecordsOffset + addIn_++ * kVendorRecordSize, index,
                     c_.Bbs.Get<UINT8>(index, BBS_VENDOR_FIELD_1_OFFSET), kind, number, kWholeRecord);
  }

  // The record of the entry `index` at `offset`: its PCI location, the
  // channel or slot byte, the kind, the device number and the BBS index,
  // each written where `bytes` says so.
  void WriteEntryRecord(UINTN offset, UINT16 index, UINT8 channel, UINT8 kind, UINT8 number, UINT8 bytes) {
    VENDOR_RECORD record = RecordOfEntry(c_.Bbs, index);
    record.Bytes[kRecordChannelOrPort] = channel;
    record.Bytes[kRecordKind] = kind;
    record.Bytes[kRecordDeviceNumber] = number;
    record.Bytes[kRecordBbsIndex] = static_cast<UINT8>(index);
    WriteRecord(c_.Table, offset, record, bytes);
  }

  VENDOR_RECORD ReadRecord(UINTN position) const {
    VENDOR_RECORD record;
    for (UINTN b = 0; b < kVendorRecordSize; ++b) {
      record.Bytes[b] = 0xFF;
      c_.Table.Read(OnBoardOffset(position) + b, &record.Bytes[b]);
    }
    return record;
  }

  // Record a comes before record b: by bus, device and function, then by channel.
  static bool Before(const VENDOR_RECORD& a, const VENDOR_RECORD& b) {
    const UINT16 keyA = static_cast<UINT16>(a.Bytes[kRecordBus] << 8 | a.Bytes[kRecordDeviceFunction]);
    const UINT16 keyB = static_cast<UINT16>(b.Bytes[kRecordBus] << 8 | b.Bytes[kRecordDeviceFunction]);
    if (keyA != keyB) return keyA < keyB;
    return a.Bytes[kRecordChannelOrPort] < b.Bytes[kRecordChannelOrPort];
  }

  // Puts this group's on-board records in order (equal ones keep theirs)
  // and gives each the number of its place in the group. The group's slots
  // are renumbered from a copy taken before, so that a slot renumbered once
  // is not taken for another record's old number.
  void SortAndRenumber(const VENDOR_LIST& list, UINTN groupFirst, UINTN groupSize) {
    const UINTN count = onBoard_ - groupFirst;
    if (count == 0) return;
    const UINTN slots = groupSize < list.Size ? groupSize : list.Size;
    VENDOR_RECORD records[kOnBoardRecordCount];
    for (UINTN p = 0; p < count; ++p) records[p] = ReadRecord(groupFirst + p);
    for (UINTN p = 1; p < count; ++p) {
      const VENDOR_RECORD moving = records[p];
      UINTN q = p;
      for (; q > 0 && Before(moving, records[q - 1]); --q) records[q] = records[q - 1];
      records[q] = moving;
    }
    UINT8 oldSlots[kOnBoardRecordCount];
    for (UINTN s = 0; s < slots; ++s) oldSlots[s] = ReadSlot(c_.Table, list, s);
    for (UINTN p = 0; p < count; ++p) {
      const UINT8 oldNumber = records[p].Bytes[kRecordDeviceNumber];
      const UINT8 newNumber = static_cast<UINT8>(p);
      for (UINTN s = 0; s < slots; ++s)
        if (oldSlots[s] == oldNumber) SetSlot(list, s, newNumber);
      records[p].Bytes[kRecordDeviceNumber] = newNumber;
      c_.Bbs.SetDeviceNumber(records[p].Bytes[kRecordBbsIndex], newNumber);
      WriteRecord(c_.Table, OnBoardOffset(groupFirst + p), records[p], kWholeRecord);
    }
  }

  const LEGACY_BOOT_ORDER_CONTEXT& c_;
  UINTN onBoard_ = 0;
  UINTN addIn_ = 0;
};

}  // namespace

void WriteDeviceLists(const LEGACY_BOOT_ORDER_CONTEXT& Context, const LEGACY_DEVICE_ORDER& Order) {
  ListWriter writer(Context);
  writer.Floppies(Order, Order.Groups[0]);
  writer.HardDisks(Order, Order.Groups[1]);
  writer.CdRoms(Order, Order.Groups[2]);
  writer.Numbered(Order, Order.Groups[3], kVendorLists[3]);
  writer.Numbered(Order, Order.Groups[4], kVendorLists[4]);
}

}  // namespace bootmanager
