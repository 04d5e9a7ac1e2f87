// A platform with the emulator's legacy BIOS, for the legacy initialisation
// and option-ROM tests: the device-path text protocols, a device tree with
// PCI devices of chosen classes, the CSM model, and the "System" settings.
//
//   LegacyFixture f;                        // legacy boot on, CSM installed
//   f.Configure({.legacy_boot = 0});        // before the code under test runs
//   EXPECT_EQ(LegacyInit(nullptr, 0), EFI_UNSUPPORTED);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "emulator/legacy/csm_model.h"
#include "tests/bootmanager/boot/device_tree.h"
#include "tests/bootmanager/devices/provider_devices.h"
#include "tests/support/emulated_platform.h"

namespace legacy_test {

struct Settings {
  bool system_variable = true;  // false: no "System" variable at all
  UINT8 legacy_boot = 1;
  UINT8 disable_legacy_boot = 0;
};

class LegacyFixture : public ::testing::Test {
 protected:
  LegacyFixture();
  ~LegacyFixture() override;

  // Stores "System" and reads the platform boot configuration again.
  void Configure(const Settings& settings);
  // Connects the root bridge, so that the PCI devices exist; their handle.
  EFI_HANDLE PciHandle(const std::string& path);

  test_support::EmulatedPlatform platform;
  boot_test::DeviceTree tree;
  provider_test::ProviderDevices devices{tree};
  emulator::CsmModel& csm = devices.Csm();
};

}  // namespace legacy_test
