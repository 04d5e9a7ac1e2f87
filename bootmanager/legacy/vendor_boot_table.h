// The legacy BIOS's vendor boot-order table: a byte table in the legacy
// region, found by its "VBI$" signature block, that this driver fills before
// every legacy boot attempt with the order of the BBS devices.
//
//   0     1        9       17        33      41    46   50            178          362          410
//   +-----+--------+-------+---------+-------+-----+----+-------------+------------+------------+--------
//   |     | group  | floppy| hard    | CD-ROM| net | BEV| 16 on-board | 23 USB and | 10 fixed   | add-in
//   |     | types  | list  | disks   | list  | list|list| records     | hub records| slots      | records
//   +-----+--------+-------+---------+-------+-----+----+-------------+------------+------------+--------
//
// A list slot holds a device number; 0xFF ends a list. A record is 8 bytes:
// PCI device/function, bus, a byte by record kind (channel, port, ...), the
// parent hub record, the kind, the logical unit, the device number and the
// BBS index. The fixed slots of the BBS indexes 196 to 199 share their bytes
// with the first add-in records.
//
// Everything here works over bounded views: the table is read and written
// only inside the legacy region, the BBS table only inside the entries the
// legacy BIOS reported.
#pragma once

#include "legacy/bbs_table.h"
#include "legacy/legacy_region.h"

namespace bootmanager {

// The legacy region that holds the table.
inline constexpr UINT32 LEGACY_REGION_BASE = kLegacyRegionBase;
inline constexpr UINT32 LEGACY_REGION_SIZE = kLegacyRegionLength;

struct LEGACY_BOOT_ORDER_CONTEXT {
  WritableByteView Table;  // from the table's first byte to the end of the legacy region
  BbsTable Bbs;
  ByteView HddInfo;        // the legacy BIOS's HDD_INFO records
  const ByteView* Paths;   // one device path per BBS entry (empty: none); Bbs.Count() views
};

// Finds the signature "VBI$" on a 16-byte boundary of `Region` (the bytes of
// the legacy region, which starts at the linear address `RegionBase`) and
// gives the table that its block names (segment at +6, offset at +4), up to
// the end of the region. EFI_NOT_FOUND without a signature, for an address
// of 0 and for a table whose fixed part does not lie inside the region.
EFI_STATUS FindVendorBootTable(WritableByteView Region, UINT32 RegionBase, WritableByteView* Table);

// Writes the boot order for a boot of the BBS entry `PathIndex`: the BBS
// priorities, the group types, the USB records, the device lists (with the
// on-board records sorted and renumbered), the entry's device moved to the
// first slot of its list, and the drive numbers of the add-in hard disks.
// EFI_NOT_FOUND when the entry takes no part in a legacy boot;
// EFI_OUT_OF_RESOURCES without pool.
EFI_STATUS WriteLegacyBootOrder(const LEGACY_BOOT_ORDER_CONTEXT& Context, UINT16 PathIndex);

}  // namespace bootmanager
