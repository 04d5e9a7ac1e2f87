/*
 * Builds the chosen ACPI services on the current platform and, for the reference board, fills in
 * registers, an MSR and a firmware volume, so the platform must exist before the constructor runs.
 */
#include "emulator/services/acpi_platform_services.h"

#include "emulator/services/acpi_storage_file.h"
#include "emulator/services/reference_chipset.h"
#include "protocols/global_nvs_area.h"

namespace emulator {

std::vector<EmulatedProcessor> ReferenceProcessors() { return {{0, true}, {2, true}, {4, true}, {6, true}}; }

AcpiPlatformServices::AcpiPlatformServices(const AcpiServiceSet& set, std::vector<EmulatedProcessor> processors) {
  if (set.acpi_support) acpi_.emplace();
  if (set.table_file) table_file_.emplace();
  if (set.mp_services) mp_.emplace(std::move(processors));
  if (set.gnvs_prerequisite) {
    // The interface is just the address of a member, so this object must stay in place.
    EFI_HANDLE handle = nullptr;
    Platform::Current().Handles().InstallProtocolInterface(&handle, &GLOBAL_NVS_PREREQUISITE_PROTOCOL_GUID,
                                                           EFI_NATIVE_INTERFACE, &prerequisite_);
  }
}

bool AcpiPlatformServices::AddReferenceBoard(Platform& platform, PciExpressSpace& space) {
  AddReferenceChipset(space, windows_);
  processor_.SetMsr(kPlatformIdMsr, UINT64{1} << 50);
  // A false return from here on leaves the registers and the MSR already set.
  std::optional<FvFile> storage = ReferenceAcpiStorageFile();
  if (!storage) return false;
  return platform.Dxe().AddFirmwareVolume({kAcpiTablesVolumeGuid, {std::move(*storage)}}) != nullptr;
}

void SignalLegacyBoot(Platform& platform) {
  // Logged first, so this entry comes before whatever the event's callbacks log.
  platform.Log().Append("legacy-boot", "signal the legacy-boot event group");
  platform.Events().SignalGroup(EFI_EVENT_LEGACY_BOOT_GUID);
}

}  // namespace emulator
