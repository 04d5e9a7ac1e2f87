// The platform's boot-device access switch (BOOT_DEVICE_ACCESS_PROTOCOL):
// records every SetBootDeviceMode and ApplyBootDeviceMode call, in order,
// as "mode on", "mode off" and "apply", and appends each to the boot log as
// kind "boot-device-access". Members 0-7 are not served.
#pragma once

#include <string>
#include <vector>

#include "protocols/boot_device_access.h"
#include "uefi/uefi.h"

namespace emulator {

class BootDeviceAccess {
 public:
  // Installs the protocol on a new handle of the current platform.
  BootDeviceAccess();
  ~BootDeviceAccess();
  BootDeviceAccess(const BootDeviceAccess&) = delete;
  BootDeviceAccess& operator=(const BootDeviceAccess&) = delete;

  const std::vector<std::string>& Calls() const { return calls_; }
  bool ModeOn() const { return mode_on_; }

 private:
  struct Instance {
    BOOT_DEVICE_ACCESS_PROTOCOL protocol;
    BootDeviceAccess* owner;
  };
  static EFI_STATUS EFIAPI SetBootDeviceMode(BOOT_DEVICE_ACCESS_PROTOCOL* This, BOOLEAN On) noexcept;
  static EFI_STATUS EFIAPI ApplyBootDeviceMode(BOOT_DEVICE_ACCESS_PROTOCOL* This) noexcept;
  void Record(std::string call);

  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  bool mode_on_ = false;
  std::vector<std::string> calls_;
};

}  // namespace emulator
