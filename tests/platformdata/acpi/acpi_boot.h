// One emulated boot of PlatformDataDriver's ACPI side: the core, a variable
// store with the reference board's setup variables, PCI Express space, and
// the ACPI services (ACPI support, table file driver, MP services, the GNVS
// prerequisite, register windows, processor model) with the reference
// board's chipset and storage file. For a whole start of the driver, the
// SMBIOS, data hub and HII services can be installed too.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"
#include "emulator/services/acpi_platform_services.h"
#include "emulator/services/data_hub.h"
#include "emulator/services/hii_database.h"
#include "emulator/services/pci_express_space.h"
#include "emulator/services/setup_variables.h"
#include "emulator/services/smbios_table.h"
#include "uefi/protocols/status_code.h"

namespace platformdata_test {

// The SMBIOS-side services a whole start needs besides the ACPI ones.
struct OtherServices {
  bool data_hub = true;
  bool hii = true;
  bool smbios = true;
};

class AcpiBoot {
 public:
  explicit AcpiBoot(const emulator::AcpiServiceSet& set = {},
                    std::vector<emulator::EmulatedProcessor> processors = emulator::ReferenceProcessors());

  // Installs the SMBIOS, data hub and HII services as chosen.
  void InstallOtherServices(const OtherServices& services = {});
  // A status-code service that keeps what it is told.
  void InstallStatusCodes();
  void StoreSetup(const emulator::SetupVariables& values) { emulator::StoreSetupVariables(store, values); }

  // Loads and starts the driver as the DXE dispatcher would; its status.
  EFI_STATUS StartDriver();
  EFI_HANDLE DriverImage() const { return image_; }
  // The driver's service tables without running its entry, for calling one operation.
  void UseDriverTables();

  // The area GLOBAL_NVS_AREA_PROTOCOL publishes; null when it is not installed.
  UINT8* Area();
  // Installs `table` through EFI_ACPI_TABLE_PROTOCOL; the table as published.
  std::vector<UINT8> InstallTable(std::vector<UINT8> table);
  // A table of the reference board's storage file, by signature.
  std::vector<UINT8> ReferenceTable(UINT32 signature);

  struct StatusReport {
    EFI_STATUS_CODE_TYPE type;
    EFI_STATUS_CODE_VALUE value;
    EFI_STATUS status;  // the extended data's status
  };
  static std::vector<StatusReport>& Reports();

  emulator::Platform platform;
  emulator::VariableStore store;
  emulator::RuntimeServices runtime;
  emulator::PciExpressSpace pcie;
  emulator::AcpiPlatformServices acpi;
  emulator::DataHub hub;
  emulator::HiiDatabase hii;
  emulator::SmbiosTable smbios;

 private:
  EFI_HANDLE image_ = nullptr;
  EFI_STATUS_CODE_RUNTIME_PROTOCOL status_codes_{};
};

// A test name made of a case's description: letters and digits, "_" for the rest.
std::string CaseName(const char* what);
// For INSTANTIATE_TEST_SUITE_P over cases that have a `what`.
struct NameByWhat {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return CaseName(info.param.what);
  }
};

// Cases print as their description, so test names stay the same from run to run.
template <typename Case>
  requires requires(const Case& c) { c.what; }
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

UINT32 Read32(const UINT8* bytes, size_t offset);
UINT64 Read64(const UINT8* bytes, size_t offset);
void Write32(std::vector<UINT8>& bytes, size_t offset, UINT32 value);

}  // namespace platformdata_test
