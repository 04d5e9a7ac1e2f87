// The legacy device order of one boot attempt: the BBS entries that take
// part, in five groups by device type (floppy, hard disk, CD-ROM, network,
// BEV), each in table order.
#pragma once

#include "legacy/bbs_table.h"
#include "lib/pool_buffer.h"

namespace bootmanager {

inline constexpr UINTN LEGACY_GROUP_COUNT = 5;
inline constexpr UINT16 kLegacyGroupTypes[LEGACY_GROUP_COUNT] = {BBS_FLOPPY, BBS_HARDDISK, BBS_CDROM,
                                                                 BBS_EMBED_NETWORK, BBS_BEV_DEVICE};

struct LEGACY_DEVICE_GROUP {
  UINT16 DeviceType;
  UINT16 First;  // position of the group's first index in Indexes
  UINT16 Count;
};

struct LEGACY_DEVICE_ORDER {
  LEGACY_DEVICE_GROUP Groups[LEGACY_GROUP_COUNT];
  PoolBuffer<UINT16> Indexes;  // the groups' BBS indexes back to back

  UINT16 Index(const LEGACY_DEVICE_GROUP& group, UINTN k) const { return Indexes.Get()[group.First + k]; }
};

// The group number of a BBS device type; LEGACY_GROUP_COUNT for a type that
// has no group.
UINTN LegacyGroupOfType(UINT16 deviceType);

// Fills `Order` from the table. EFI_OUT_OF_RESOURCES without pool.
EFI_STATUS BuildLegacyDeviceOrder(const BbsTable& Bbs, LEGACY_DEVICE_ORDER* Order);

// Gives the entry `PathIndex` priority 0 and the other entries of its group
// 1, 2, ... in group order, then numbers on through the other groups in
// group order. `Types` (8 bytes) receives the groups' device types in that
// order, 0xFF in the places left over. EFI_NOT_FOUND when the entry is in
// no group (it takes no part in a legacy boot); nothing is written then.
EFI_STATUS WriteBootPriorities(const BbsTable& Bbs, const LEGACY_DEVICE_ORDER& Order, UINT16 PathIndex,
                               const WritableByteView& Types);

}  // namespace bootmanager
