/*
 * Gives each legacy test a platform with legacy boot switched on, and lets it change the "System"
 * settings or fetch a PCI device's handle before the code under test runs.
 */
#include "tests/bootmanager/legacy/legacy_fixture.h"

#include "devices/platform_boot_configuration.h"
#include "lib/service_tables.h"
#include "protocols/system_configuration.h"

namespace legacy_test {

LegacyFixture::LegacyFixture() {
  platform.InstallDevicePathText();
  Configure({});
}

LegacyFixture::~LegacyFixture() = default;

void LegacyFixture::Configure(const Settings& settings) {
  constexpr UINT32 kNv = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  SYSTEM_CONFIGURATION system = {};
  system.LegacyBootEnabled = settings.legacy_boot;
  system.UefiBootEnabled = 1;
  system.DisableLegacyBoot = settings.disable_legacy_boot;
  std::span<const UINT8> bytes(reinterpret_cast<const UINT8*>(&system), sizeof(system));
  if (settings.system_variable)
    ASSERT_EQ(platform.Variables().Set(SYSTEM_CONFIGURATION_VARIABLE_NAME, SYSTEM_CONFIGURATION_GUID, kNv, bytes),
              EFI_SUCCESS);
  else
    platform.Variables().Set(SYSTEM_CONFIGURATION_VARIABLE_NAME, SYSTEM_CONFIGURATION_GUID, kNv, {});
  bootmanager::ReadPlatformBootConfiguration();
}

EFI_HANDLE LegacyFixture::PciHandle(const std::string& path) {
  // Not recursive: this connects the root bridge itself, without going on to the devices below it.
  bootmanager::gBS->ConnectController(tree.RootBridge(), nullptr, nullptr, false);
  return tree.HandleAt(path);
}

}  // namespace legacy_test
