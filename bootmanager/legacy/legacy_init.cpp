// The legacy initialisation (milestone 6): hands the legacy BIOS its SMM
// table and calls its 16-bit initialisation entry, once.
#include "devices/device_connection.h"
#include "devices/platform_boot_configuration.h"
#include "legacy/csm_boot_information.h"
#include "legacy/legacy_bios.h"
#include "legacy/legacy_bios_lookup.h"
#include "legacy/legacy_region.h"
#include "legacy/smm_table.h"
#include "lib/low_memory.h"
#include "lib/service_tables.h"
#include "protocols/legacy_smm_info.h"
#include "tables/connect_lists.h"
#include "uefi/framework/legacy_bios_platform.h"

namespace bootmanager {

constinit EFI_LEGACY_BIOS_PROTOCOL* mLegacyBios = nullptr;
constinit BOOLEAN mLegacyInitDone = false;
constinit BOOLEAN mOptionRomsShadowed = false;

namespace {

// The function number of the CSM's initialisation entry, in AX.
constexpr UINT16 kLegacy16InitializeYourself = 0x0020;

EFI_STATUS LocateLegacyProtocols(EFI_LEGACY_BIOS_PLATFORM_PROTOCOL** platform) {
  mLegacyBios = LocateLegacyBiosProtocol();
  if (mLegacyBios == nullptr) return EFI_NOT_FOUND;
  EFI_STATUS status = LocateInterface(&EFI_LEGACY_REGION_PROTOCOL_GUID, reinterpret_cast<VOID**>(&mLegacyRegion));
  if (EFI_ERROR(status)) return status;
  return LocateInterface(&EFI_LEGACY_BIOS_PLATFORM_PROTOCOL_GUID, reinterpret_cast<VOID**>(platform));
}

// The steps that write into the legacy region; the caller has unlocked it.
EFI_STATUS InitializeUnlocked(const CSM_BOOT_INFORMATION& csm, EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* platform) {
  UINT8* smmTable = SmmTableBuffer();
  if (smmTable == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT8* bootTable = WritableLowMemoryAt(csm.BootTable, csm.SmmTableField + sizeof(UINT32) - csm.BootTable);
  if (bootTable == nullptr) return EFI_NOT_FOUND;
  BuildSmmTable(smmTable);
  const UINT32 smmTableAddress = static_cast<UINT32>(reinterpret_cast<UINTN>(smmTable));
  __builtin_memcpy(bootTable + (csm.SmmTableField - csm.BootTable), &smmTableAddress, sizeof(smmTableAddress));

  platform->SmmInit(platform, bootTable);

  EFI_IA32_REGISTER_SET registers = {};
  registers.X.AX = kLegacy16InitializeYourself;
  registers.E.EBX = csm.BootTable;
  registers.X.ES = static_cast<UINT16>((csm.BootTable >> 4) & 0xF000);
  mLegacyBios->FarCall86(mLegacyBios, csm.EntrySegment, csm.EntryOffset, &registers, nullptr, 0);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS LegacyInit(VOID*, UINT32) {
  if (GetLegacyBootPolicy(nullptr) == 0) return EFI_UNSUPPORTED;
  if (mLegacyInitDone) return EFI_SUCCESS;
  EFI_LEGACY_BIOS_PLATFORM_PROTOCOL* platform = nullptr;
  EFI_STATUS status = LocateLegacyProtocols(&platform);
  if (EFI_ERROR(status)) return status;
  status = ConnectDevicePathList(UsbHostConnectList);
  if (EFI_ERROR(status)) return status;
  CSM_BOOT_INFORMATION csm = {};
  status = GetCsmBootInformation(mLegacyBios, &csm);
  if (EFI_ERROR(status)) return status;

  status = UnlockLegacyRegion();
  if (EFI_ERROR(status)) return status;
  status = InitializeUnlocked(csm, platform);
  // Locked again on every way out; the initialisation counts as done once
  // the entry has been called, so it is never called twice.
  LockLegacyRegion();
  if (EFI_ERROR(status)) return status;
  mLegacyInitDone = true;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
