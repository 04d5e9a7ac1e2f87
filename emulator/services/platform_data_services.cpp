/*
 * Holds one model per service and wires them to a boot. The constructor decides which protocols
 * the drivers can find, AddReferenceBoard supplies the board's own data, and the two writers read
 * whatever the models hold when they are called.
 */
#include "emulator/services/platform_data_services.h"

#include "emulator/services/bios_version_file.h"
#include "emulator/services/data_hub_text.h"
#include "emulator/services/dmidecode_dump.h"
#include "emulator/services/wake_up_type_hob.h"

namespace emulator {

// A model left out of the set is still constructed, so its accessor and the writers can use it.
PlatformDataServices::PlatformDataServices(const PlatformDataServiceSet& set) {
  if (set.smbios) smbios_.Install();
  if (set.data_hub) hub_.Install();
  if (set.hii) hii_.Install();
}

void PlatformDataServices::AddReferenceBoard(Platform& platform) {
  AddReferenceBoardRootPorts(pci_express_);
  platform.Dxe().AddFirmwareVolume({kPlatformDataVolumeGuid, {BiosVersionFile(BiosVersionSection(kReferenceBiosId))}});
  AddWakeUpTypeHob(platform.Hobs(), kWakeUpPowerSwitch);
}

bool PlatformDataServices::WriteSmbiosDump(const std::string& path) const { return WriteDmidecodeDump(smbios_, path); }

bool PlatformDataServices::WriteDataHubRecords(const std::string& path) const {
  return WriteDataHubText(hub_, &hii_, path);
}

}  // namespace emulator
