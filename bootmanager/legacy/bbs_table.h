// A bounded view of the legacy BIOS's BBS table: 69-byte entries read and
// written by field offset. The table comes from the CSM, so the entry count
// is cut to the entries that lie inside the bytes given, and every field
// access says whether it fitted.
#pragma once

#include "lib/writable_byte_view.h"
#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

// Fields of an entry that this driver created for a USB mass-storage device:
// the u16 at offset 32 marks it, byte 34 holds its USB kind and byte 35 its
// USB interface sub-class.
inline constexpr UINTN BBS_USB_MARK_OFFSET = 32;
inline constexpr UINT16 BBS_USB_MARK = 5;
inline constexpr UINTN BBS_USB_KIND_OFFSET = 34;
inline constexpr UINTN BBS_USB_SUBCLASS_OFFSET = 35;

// USB kinds of such entries.
inline constexpr UINT8 BBS_USB_KIND_HARD_DISK = 0;
inline constexpr UINT8 BBS_USB_KIND_FLOPPY = 1;
inline constexpr UINT8 BBS_USB_KIND_FLOPPY_FORMATTED = 2;  // a hard-disk-formatted floppy-class device
inline constexpr UINT8 BBS_USB_KIND_CDROM = 5;

class BbsTable {
 public:
  BbsTable() = default;
  BbsTable(WritableByteView bytes, UINT16 count)
      : bytes_(bytes), count_(count <= bytes.Size() / BBS_TABLE_ENTRY_SIZE
                                  ? count
                                  : static_cast<UINT16>(bytes.Size() / BBS_TABLE_ENTRY_SIZE)) {}

  UINT16 Count() const { return count_; }
  WritableByteView Entry(UINTN index) const {
    if (index >= count_) return WritableByteView();
    return bytes_.Sub(index * BBS_TABLE_ENTRY_SIZE, BBS_TABLE_ENTRY_SIZE);
  }

  // The field, or `missing` when the entry does not exist.
  template <typename T>
  T Get(UINTN index, UINTN offset, T missing = 0) const {
    T value = missing;
    Entry(index).Read(offset, &value);
    return value;
  }
  template <typename T>
  void Set(UINTN index, UINTN offset, T value) const {
    Entry(index).Write(offset, value);
  }

  UINT16 Priority(UINTN index) const { return Get<UINT16>(index, BBS_BOOT_PRIORITY_OFFSET, BBS_IGNORE_ENTRY); }
  UINT16 DeviceType(UINTN index) const { return Get<UINT16>(index, BBS_DEVICE_TYPE_OFFSET, BBS_UNKNOWN); }
  // Entries of these priorities take no part in the legacy boot order.
  bool TakesPart(UINTN index) const {
    const UINT16 priority = Priority(index);
    return priority != BBS_IGNORE_ENTRY && priority != BBS_LOWEST_PRIORITY;
  }
  bool IsUsbEntry(UINTN index) const { return Get<UINT16>(index, BBS_USB_MARK_OFFSET) == BBS_USB_MARK; }
  UINT8 UsbKind(UINTN index) const { return Get<UINT8>(index, BBS_USB_KIND_OFFSET, 0xFF); }
  // The device number kept in the first vendor field.
  UINT32 DeviceNumber(UINTN index) const { return Get<UINT32>(index, BBS_VENDOR_FIELD_0_OFFSET, 0xFFFFFFFF); }
  void SetDeviceNumber(UINTN index, UINT8 number) const { Set<UINT32>(index, BBS_VENDOR_FIELD_0_OFFSET, number); }

 private:
  WritableByteView bytes_;
  UINT16 count_ = 0;
};

}  // namespace bootmanager
