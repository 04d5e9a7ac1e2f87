// The platform tests of the boot manager's option and hotkey code run on:
// TestPlatform (pool with fault injection, protocols, the emulator's runtime
// services and variable store) with the CRC32 service, the emulator's
// device-path text protocols, the HII database with its string and image
// protocols, and the scriptable key-name and image-package display
// protocols. Each protocol is installed by its own call, so a test leaves
// out what it wants missing.
#pragma once

#include <string>

#include "emulator/hooks/image_package_display.h"
#include "emulator/hooks/key_name.h"
#include "emulator/services/hii_database.h"
#include "emulator/services/hii_image.h"
#include "emulator/services/hii_string.h"
#include "tests/support/test_platform.h"

namespace test_support {

class EmulatedPlatform {
 public:
  EmulatedPlatform();
  ~EmulatedPlatform();
  EmulatedPlatform(const EmulatedPlatform&) = delete;
  EmulatedPlatform& operator=(const EmulatedPlatform&) = delete;

  TestPlatform& Base() { return base_; }
  emulator::VariableStore& Variables() { return base_.Variables(); }
  EFI_SYSTEM_TABLE* SystemTable() { return base_.SystemTable(); }
  EFI_BOOT_SERVICES* BootServices() { return base_.Boot().Table(); }

  void InstallDevicePathText();
  void InstallHii();
  void InstallKeyNames();
  void InstallImagePackageDisplay();
  void InstallAll();

  emulator::HiiDatabase& HiiDatabase() { return hii_database_; }
  emulator::HiiStringService& HiiStrings() { return hii_strings_; }
  emulator::HiiImageService& HiiImages() { return hii_images_; }
  emulator::KeyNameService& KeyNames() { return key_names_; }
  emulator::ImagePackageDisplay& ImageDisplay() { return image_display_; }

  // The n-th allocation from now on (1 = the next) fails.
  void FailNthAllocation(size_t n) { base_.Boot().FailNthAllocation(n); }
  size_t LivePoolBuffers() const { return base_.LivePoolBuffers(); }

 private:
  TestPlatform base_;
  emulator::HiiDatabase hii_database_;
  emulator::HiiStringService hii_strings_;
  emulator::HiiImageService hii_images_;
  emulator::KeyNameService key_names_;
  emulator::ImagePackageDisplay image_display_;
};

}  // namespace test_support
