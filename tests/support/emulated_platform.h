// The platform tests of the boot manager's option and hotkey code run on:
// TestPlatform (the emulator's core and runtime services) with the
// device-path text protocols, the HII database with its string and image
// protocols, and the scriptable key-name and image-package display
// protocols. Each is installed by its own call, so a test leaves out what it
// wants missing.
//
// The option lists, the hotkey list and the essential-variable list live as
// long as the driver; the platform gives them back when it goes, so that the
// leak report of TestPlatform sees only what a test itself left behind.
#pragma once

#include "emulator/hooks/image_package_display.h"
#include "emulator/hooks/key_name.h"
#include "emulator/services/hii_database.h"
#include "emulator/services/hii_image.h"
#include "tests/support/driver_lists.h"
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
  EFI_BOOT_SERVICES* BootServices() { return base_.Emulator().BootServices(); }

  void InstallDevicePathText();
  void InstallHii();
  void InstallKeyNames();
  void InstallImagePackageDisplay();
  void InstallAll();

  emulator::HiiDatabase& HiiDatabase() { return hii_database_; }
  emulator::HiiImages& HiiImages() { return hii_images_; }
  emulator::KeyNameService& KeyNames() { return key_names_; }
  emulator::ImagePackageDisplay& ImageDisplay() { return image_display_; }

  // The n-th allocation from now on (1 = the next) fails.
  void FailNthAllocation(UINT64 n) { base_.FailNthAllocation(n); }
  size_t LivePoolBuffers() { return base_.LivePoolBuffers(); }

 private:
  TestPlatform base_;
  emulator::HiiDatabase hii_database_;
  emulator::HiiImages hii_images_{hii_database_};
  emulator::KeyNameService key_names_;
  emulator::ImagePackageDisplay image_display_{hii_database_, hii_images_};
};

}  // namespace test_support
