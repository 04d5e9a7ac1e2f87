#include "boot/prepare_to_boot.h"
#include "console/console_variables.h"
#include "core/milestone_dispatcher.h"
#include "devices/platform_boot_configuration.h"
#include "legacy/bbs_table_snapshot.h"
#include "legacy/legacy_bios.h"
#include "legacy/legacy_bios_access.h"
#include "legacy/legacy_boot.h"
#include "legacy/legacy_boot_priorities.h"
#include "legacy/usb_bbs_entries.h"
#include "lib/performance_measurement.h"
#include "lib/tpl_events.h"
#include "protocols/boot_return.h"
#include "protocols/milestone_task.h"

namespace bootmanager {
namespace {

// LegacyBoot takes a BBS device path; the path is handed over as it came,
// as the CSM finds the device by it in its own table.
BBS_BBS_DEVICE_PATH* AsBbsPath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return reinterpret_cast<BBS_BBS_DEVICE_PATH*>(const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path));
}

void TakeBackBbsTable(EFI_LEGACY_BIOS_PROTOCOL* legacyBios, BbsTableSnapshot* saved) {
  saved->Restore(legacyBios);
  LEGACY_BBS_INFO info;
  ForgetUsbBbsEntries(EFI_ERROR(GetLegacyBbsInfo(legacyBios, &info)) ? nullptr : info.PathTable);
}

}  // namespace

EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                                UINT32 OptionalDataSize) {
  if (GetLegacyBootPolicy(nullptr) == 0) return EFI_UNSUPPORTED;
  if (DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  DispatchMeasuredMilestone(u"LegacyInit", MILESTONE_LEGACY_INIT, LegacyInit);
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = LocateLegacyBios();
  if (legacyBios == nullptr) return EFI_NOT_FOUND;
  if (!mOptionRomsShadowed) InstallLegacyOptionRom(DevicePath, nullptr, nullptr);

  // The table is saved before the priorities are written and written back
  // on every way out, so that no attempt leaves its order or its USB entries
  // behind.
  BbsTableSnapshot saved;
  saved.Take(legacyBios);
  EFI_STATUS status = SetLegacyBootPriorities(legacyBios, DevicePath);
  if (EFI_ERROR(status)) {
    TakeBackBbsTable(legacyBios, &saved);
    return status;
  }

  const EFI_TPL oldTpl = SetTpl(TPL_APPLICATION);
  LegacyPrepareToBoot(OptionNumber);
  SwitchDisplayToLegacyVideo();
  status = legacyBios->LegacyBoot(legacyBios, AsBbsPath(DevicePath), OptionalDataSize, OptionalData);

  AnnounceBootReturn(BOOT_RETURN_TYPE_LEGACY);
  TakeBackBbsTable(legacyBios, &saved);
  StartMeasurement(nullptr, u"BDS", nullptr, 0);
  DeleteBootCurrentAndState();
  SetTpl(oldTpl);
  return status;
}

}  // namespace bootmanager
