// The services PlatformDataDriver consumes, gathered for a boot: SMBIOS,
// data hub, HII database and strings, PCI Express configuration space, and
// for the reference board its root ports, BIOS version volume and wake-up HOB.
// After the boot, the published SMBIOS goes to a dmidecode dump and the
// data-hub records to a decoded text.
//
//   emulator::Platform platform;
//   emulator::PlatformDataServices services;   // SMBIOS, data hub and HII installed
//   services.AddReferenceBoard(platform);
//   ... start PlatformDataDriver ...
//   services.WriteSmbiosDump("smbios.bin");    // dmidecode --from-dump smbios.bin
//   services.WriteDataHubRecords("datahub.txt");
#pragma once

#include <string>

#include "emulator/core/platform.h"
#include "emulator/services/data_hub.h"
#include "emulator/services/hii_database.h"
#include "emulator/services/pci_express_space.h"
#include "emulator/services/smbios_table.h"

namespace emulator {

// Which protocols to install: a board may lack any of them.
struct PlatformDataServiceSet {
  bool smbios = true;
  bool data_hub = true;
  bool hii = true;
};

// The firmware volume that holds the reference board's BIOS version file.
inline constexpr EFI_GUID kPlatformDataVolumeGuid = {
    0x3C1E8E50, 0x7D2B, 0x4C5F, {0x9E, 0x61, 0x2A, 0x4B, 0x8D, 0x90, 0x17, 0xC3}};

class PlatformDataServices {
 public:
  // Installs the chosen protocols on the current platform.
  explicit PlatformDataServices(const PlatformDataServiceSet& set = {});
  PlatformDataServices(const PlatformDataServices&) = delete;
  PlatformDataServices& operator=(const PlatformDataServices&) = delete;

  SmbiosTable& Smbios() { return smbios_; }
  DataHub& Hub() { return hub_; }
  HiiDatabase& Hii() { return hii_; }
  PciExpressSpace& PciExpress() { return pci_express_; }

  // Root ports, a volume with the BIOS version file, and the wake-up HOB.
  void AddReferenceBoard(Platform& platform);

  bool WriteSmbiosDump(const std::string& path) const;
  bool WriteDataHubRecords(const std::string& path) const;

 private:
  SmbiosTable smbios_;
  DataHub hub_;
  HiiDatabase hii_;
  PciExpressSpace pci_express_;
};

}  // namespace emulator
