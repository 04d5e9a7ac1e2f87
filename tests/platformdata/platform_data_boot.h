// One emulated boot of PlatformDataDriver's platform: the core, variables
// the driver reads ("PlatformLang"), and the SMBIOS, data hub and HII services, with the reference
// board's ACPI support, and its root ports, BIOS version volume and wake-up HOB unless a
// test builds its own.
#pragma once

#include <string>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/services/acpi_platform_services.h"
#include "emulator/services/platform_data_services.h"
#include "emulator/services/wake_up_type_hob.h"
#include "uefi/hii.h"

namespace platformdata_test {

class PlatformDataBoot {
 public:
  explicit PlatformDataBoot(const emulator::PlatformDataServiceSet& set = {}, bool reference_board = true);

  // Loads and starts the driver as the DXE dispatcher would; its status.
  EFI_STATUS StartDriver();
  // The driver's service tables without running its entry, for calling one operation.
  void UseDriverTables();

  void SetPlatformLang(const std::string& value, bool with_terminator = true);
  // Registers a package list with the SMBIOS GUID before the driver does,
  // holding one string package per language with the given texts from id 1.
  EFI_HII_HANDLE RegisterSmbiosStrings(const std::vector<std::pair<std::string, std::vector<std::u16string>>>& languages);

  emulator::Platform platform;
  emulator::PlatformDataServices services;
  // The driver registers its ACPI updates before it publishes anything, so
  // the reference board has its ACPI support too.
  emulator::AcpiPlatformServices acpi;
  EFI_RUNTIME_SERVICES runtime{};
};

// Test names for tables of cases: the case's `what` as an identifier.
template <typename Info>
std::string CaseName(const Info& info) {
  std::string name;
  for (const char* c = info.param.what; *c != 0; ++c)
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) name += *c;
  return name + "_" + std::to_string(info.index);
}

// A string package of `language` with `texts` as ids 1, 2, ...
std::vector<UINT8> StringPackageBytes(const std::string& language, const std::vector<std::u16string>& texts);

}  // namespace platformdata_test
