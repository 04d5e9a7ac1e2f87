// The USB device and hub records of the vendor boot-order table: one record
// per USB BBS entry, and one per hub on the way to it, each naming its
// parent hub record, so that the legacy BIOS can find the device by ports.
#include "legacy/vendor_table_layout.h"
#include "lib/device_path.h"

namespace bootmanager {
namespace {

class UsbRecordWriter {
 public:
  explicit UsbRecordWriter(WritableByteView table) : table_(table) {}

  bool Full() const { return written_ == kUsbRecordCount; }

  // Writes the record at the next number and returns that number.
  UINT8 Append(const VENDOR_RECORD& record) {
    WriteRecord(table_, OffsetOf(written_), record, kRecordWithoutIndex);
    return static_cast<UINT8>(written_++);
  }

  // The number of an earlier record with the same PCI location, port and
  // parent; 0xFF when there is none.
  UINT8 Find(const VENDOR_RECORD& record) const {
    for (UINTN r = 0; r < written_; ++r) {
      bool same = true;
      for (UINTN b = kRecordDeviceFunction; b <= kRecordParent && same; ++b) {
        UINT8 value = 0;
        same = table_.Read(OffsetOf(r) + b, &value) && value == record.Bytes[b];
      }
      if (same) return static_cast<UINT8>(r);
    }
    return 0xFF;
  }

 private:
  static UINTN OffsetOf(UINTN number) { return kUsbRecordsOffset + number * kVendorRecordSize; }

  WritableByteView table_;
  UINTN written_ = 0;
};

bool IsUsbStep(const DevicePathNode& node) {
  return node.Type() == MESSAGING_DEVICE_PATH &&
         (node.SubType() == MSG_USB_DP || node.SubType() == MSG_DEVICE_LOGICAL_UNIT_DP);
}

UINT8 DeviceNumberOf(UINTN index, UINT8 kind, USB_FLOPPY_NUMBERING* floppies) {
  switch (kind) {
    case BBS_USB_KIND_HARD_DISK:
      return UsbHardDiskNumber(index);
    case BBS_USB_KIND_FLOPPY:
    case BBS_USB_KIND_FLOPPY_FORMATTED:
      return floppies->Next(index, kind);
    case BBS_USB_KIND_CDROM:
      return UsbCdRomNumber(index);
    default:
      return 0xFF;
  }
}

// Walks the entry's path: every USB or logical-unit node before the last
// one is a hub on the way (found again or written), the last one is the
// device. A malformed path ends the walk where it stops making sense.
void WriteEntryRecords(const LEGACY_BOOT_ORDER_CONTEXT& context, UINTN index, UsbRecordWriter* writer,
                       USB_FLOPPY_NUMBERING* floppies) {
  const VENDOR_RECORD base = RecordOfEntry(context.Bbs, index);
  DevicePathWalker walker(context.Paths[index]);
  DevicePathNode node;
  if (!walker.Next(&node)) return;
  UINT8 parent = 0xFF;
  while (!node.IsEnd() && !writer->Full()) {
    DevicePathNode next;
    if (!walker.Next(&next)) return;
    UINT8 port = 0;
    if (IsUsbStep(node) && node.Bytes().Read(4, &port)) {
      VENDOR_RECORD record = base;
      record.Bytes[kRecordChannelOrPort] = port;
      record.Bytes[kRecordParent] = parent;
      if (next.IsEnd()) {
        const UINT8 kind = context.Bbs.UsbKind(index);
        record.Bytes[kRecordKind] = kind;
        record.Bytes[kRecordLogicalUnit] = node.SubType() == MSG_DEVICE_LOGICAL_UNIT_DP ? port : 0xFF;
        record.Bytes[kRecordDeviceNumber] = DeviceNumberOf(index, kind, floppies);
        writer->Append(record);
        return;
      }
      record.Bytes[kRecordKind] = kRecordHub;
      record.Bytes[kRecordDeviceNumber] = 0xFF;
      const UINT8 found = writer->Find(record);
      parent = found != 0xFF ? found : writer->Append(record);
    }
    node = next;
  }
}

}  // namespace

void WriteUsbRecords(const LEGACY_BOOT_ORDER_CONTEXT& Context) {
  UsbRecordWriter writer(Context.Table);
  USB_FLOPPY_NUMBERING floppies;
  for (UINTN i = kFixedSlotLastIndex + 1; i < Context.Bbs.Count() && !writer.Full(); ++i) {
    if (!Context.Bbs.TakesPart(i) || !Context.Bbs.IsUsbEntry(i)) continue;
    WriteEntryRecords(Context, i, &writer, &floppies);
  }
}

}  // namespace bootmanager
