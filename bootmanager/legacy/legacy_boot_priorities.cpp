#include "legacy/legacy_boot_priorities.h"

#include "legacy/legacy_bios.h"
#include "legacy/legacy_bios_access.h"
#include "legacy/usb_bbs_entries.h"
#include "legacy/vendor_boot_table.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"

namespace bootmanager {
namespace {

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
EFI_STATUS WriteOrder(const LEGACY_BBS_INFO& info, const WritableByteView& table, const EFI_DEVICE_PATH_PROTOCOL* path) {
  AddUsbBbsEntries(info.Bbs, info.PathTable);
  UINT16 pathIndex = 0;
  EFI_STATUS status = FindBbsEntryForDevicePath(path, &pathIndex, nullptr);
  // Found through the same table; an index past the entries cannot be booted.
  if (EFI_ERROR(status) || info.PathTable == nullptr || pathIndex >= info.Bbs.Count()) return EFI_NOT_FOUND;

  const UINTN count = info.Bbs.Count();
  PoolBuffer<ByteView> paths(AllocateZeroBootPool((count + 1) * sizeof(ByteView)));
  if (!paths) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < count; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL* entryPath = info.PathTable[i];
    if (entryPath != nullptr) paths.Get()[i] = ByteView(entryPath, DevicePathSize(entryPath));
  }
  const LEGACY_BOOT_ORDER_CONTEXT context = {table, info.Bbs, info.HddInfo, paths.Get()};
  return WriteLegacyBootOrder(context, pathIndex);
}

}  // namespace

EFI_STATUS SetLegacyBootPriorities(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios, const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  WritableByteView table;
  EFI_STATUS status = FindVendorBootTable(LegacyRegionBytes(), LEGACY_REGION_BASE, &table);
  if (EFI_ERROR(status)) return status;
  status = UnlockLegacyRegion();
  if (EFI_ERROR(status)) return status;
  LEGACY_BBS_INFO info;
  status = GetLegacyBbsInfo(LegacyBios, &info);
  if (!EFI_ERROR(status)) status = WriteOrder(info, table, DevicePath);
  // Locked again on every way out; the first failure is the one returned.
  const EFI_STATUS lock = LockLegacyRegion();
  return EFI_ERROR(status) ? status : lock;
}

}  // namespace bootmanager
