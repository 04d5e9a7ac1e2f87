/*
 * Groups the BBS entries that take part by device type, then numbers the boot priorities from that
 * grouping. BuildLegacyDeviceOrder has to fill the order before WriteBootPriorities reads it, and
 * from the same table, since the order holds only BBS indexes. Both follow the sequence of
 * kLegacyGroupTypes.
 */
#include "legacy/legacy_device_order.h"

namespace bootmanager {

constexpr UINTN kGroupTypeSlots = 8;

UINTN LegacyGroupOfType(UINT16 deviceType) {
  for (UINTN g = 0; g < LEGACY_GROUP_COUNT; ++g)
    if (kLegacyGroupTypes[g] == deviceType) return g;
  return LEGACY_GROUP_COUNT;
}

EFI_STATUS BuildLegacyDeviceOrder(const BbsTable& Bbs, LEGACY_DEVICE_ORDER* Order) {
  // One slot per entry is enough: every entry lands in one group at most.
  Order->Indexes.Reset(AllocateBootPool((static_cast<UINTN>(Bbs.Count()) + 1) * sizeof(UINT16)));
  if (!Order->Indexes) return EFI_OUT_OF_RESOURCES;
  // Runs on across the groups, so each begins where the one before ended: two floppies and three
  // disks give First 0, 2 and 5.
  UINT16 used = 0;
  for (UINTN g = 0; g < LEGACY_GROUP_COUNT; ++g) {
    LEGACY_DEVICE_GROUP& group = Order->Groups[g];
    group = {kLegacyGroupTypes[g], used, 0};
    for (UINT16 i = 0; i < Bbs.Count(); ++i) {
      if (!Bbs.TakesPart(i) || Bbs.DeviceType(i) != group.DeviceType) continue;
      Order->Indexes.Get()[used++] = i;
      ++group.Count;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteBootPriorities(const BbsTable& Bbs, const LEGACY_DEVICE_ORDER& Order, UINT16 PathIndex,
                               const WritableByteView& Types) {
  const UINTN first = LegacyGroupOfType(Bbs.DeviceType(PathIndex));
  if (first == LEGACY_GROUP_COUNT || !Bbs.TakesPart(PathIndex)) return EFI_NOT_FOUND;

  UINT16 priority = 0;
  // With a disk group of 4, 7, 9 and PathIndex 7, entry 7 gets 0, 4 gets 1, 9 gets 2, and the next
  // group starts at 3.
  Bbs.Set<UINT16>(PathIndex, BBS_BOOT_PRIORITY_OFFSET, priority++);
  const LEGACY_DEVICE_GROUP& pathGroup = Order.Groups[first];
  for (UINTN k = 0; k < pathGroup.Count; ++k) {
    const UINT16 i = Order.Index(pathGroup, k);
    if (i != PathIndex) Bbs.Set<UINT16>(i, BBS_BOOT_PRIORITY_OFFSET, priority++);
  }
  UINTN slot = 0;
  Types.Write<UINT8>(slot++, static_cast<UINT8>(pathGroup.DeviceType));
  for (UINTN g = 0; g < LEGACY_GROUP_COUNT; ++g) {
    if (g == first) continue;
    const LEGACY_DEVICE_GROUP& group = Order.Groups[g];
    Types.Write<UINT8>(slot++, static_cast<UINT8>(group.DeviceType));
    for (UINTN k = 0; k < group.Count; ++k) Bbs.Set<UINT16>(Order.Index(group, k), BBS_BOOT_PRIORITY_OFFSET, priority++);
  }
  while (slot < kGroupTypeSlots) Types.Write<UINT8>(slot++, 0xFF);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
