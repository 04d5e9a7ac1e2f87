// The services the ACPI part of PlatformDataDriver consumes, gathered for a
// boot: the ACPI support, the ACPI table file driver, the Framework MP
// services, the protocol the GNVS area waits for, the chipset register
// windows and the processor model. For the reference board, also its chipset
// registers, MSR 0x17 and a firmware volume with its ACPI table storage file.
//
//   emulator::Platform platform;
//   emulator::PciExpressSpace pcie;
//   emulator::AcpiPlatformServices acpi;           // every service installed
//   acpi.AddReferenceBoard(platform, pcie);
//   ... start PlatformDataDriver ...
//   acpi.Acpi()->WriteTableFiles("out");           // iasl -d out/dsdt.dat
#pragma once

#include <optional>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/services/acpi_support.h"
#include "emulator/services/acpi_table_file.h"
#include "emulator/services/mp_services.h"
#include "emulator/services/pci_express_space.h"
#include "emulator/services/processor_model.h"
#include "emulator/services/register_windows.h"

namespace emulator {

// Which services to install: a board may lack any of them.
struct AcpiServiceSet {
  bool acpi_support = true;  // EFI_ACPI_TABLE_PROTOCOL and EFI_ACPI_SDT_PROTOCOL
  bool table_file = true;    // ACPI_TABLE_FILE_PROTOCOL
  bool mp_services = true;
  bool gnvs_prerequisite = true;
};

// The firmware volume that holds the reference board's ACPI table storage file.
inline constexpr EFI_GUID kAcpiTablesVolumeGuid = {
    0x5E4C2A7D, 0x19B3, 0x4E0F, {0xA6, 0x2D, 0x81, 0x3F, 0x5C, 0x07, 0xB9, 0x44}};

// Four enabled processors with APIC ids 0, 2, 4 and 6.
std::vector<EmulatedProcessor> ReferenceProcessors();

class AcpiPlatformServices {
 public:
  explicit AcpiPlatformServices(const AcpiServiceSet& set = {},
                                std::vector<EmulatedProcessor> processors = ReferenceProcessors());
  AcpiPlatformServices(const AcpiPlatformServices&) = delete;
  AcpiPlatformServices& operator=(const AcpiPlatformServices&) = delete;

  AcpiSupport* Acpi() { return acpi_ ? &*acpi_ : nullptr; }
  MpServices* Mp() { return mp_ ? &*mp_ : nullptr; }
  RegisterWindows& Windows() { return windows_; }
  ProcessorModel& Processor() { return processor_; }

  // The reference board's chipset registers in `space` and the windows, MSR
  // 0x17 with general-purpose event 0x1E off, and the volume with the
  // storage file. False when the storage file the build wrote cannot be read.
  bool AddReferenceBoard(Platform& platform, PciExpressSpace& space);

 private:
  std::optional<AcpiSupport> acpi_;
  std::optional<AcpiTableFileDriver> table_file_;
  std::optional<MpServices> mp_;
  RegisterWindows windows_;
  ProcessorModel processor_;
  UINT8 prerequisite_ = 0;
};

// Signals the legacy-boot event group, as the CSM does just before it boots
// a legacy device.
void SignalLegacyBoot(Platform& platform);

}  // namespace emulator
