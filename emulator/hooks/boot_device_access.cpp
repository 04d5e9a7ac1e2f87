/*
 * Serves a protocol whose two calls switch no device: they only note what was asked, in order.
 */
#include "emulator/hooks/boot_device_access.h"

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"

namespace emulator {

// The functions and the owner are set before the install, so the protocol is usable as soon as it
// can be found.
BootDeviceAccess::BootDeviceAccess() {
  instance_.owner = this;
  instance_.protocol.SetBootDeviceMode = SetBootDeviceMode;
  instance_.protocol.ApplyBootDeviceMode = ApplyBootDeviceMode;
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &BOOT_DEVICE_ACCESS_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &instance_.protocol);
}

BootDeviceAccess::~BootDeviceAccess() {
  // The platform may already be gone, and then there is nothing to uninstall from.
  if (Platform* platform = Platform::CurrentOrNull())
    platform->Handles().UninstallProtocolInterface(handle_, &BOOT_DEVICE_ACCESS_PROTOCOL_GUID, &instance_.protocol);
}

void BootDeviceAccess::Record(std::string call) {
  // Logged first, because the move below empties the string.
  AppendBootLog("boot-device-access", call);
  calls_.push_back(std::move(call));
}

EFI_STATUS EFIAPI BootDeviceAccess::SetBootDeviceMode(BOOT_DEVICE_ACCESS_PROTOCOL* This, BOOLEAN On) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // The cast holds only while protocol is the first member of Instance.
  BootDeviceAccess* self = reinterpret_cast<Instance*>(This)->owner;
  self->mode_on_ = On;
  self->Record(On ? "mode on" : "mode off");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootDeviceAccess::ApplyBootDeviceMode(BOOT_DEVICE_ACCESS_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  reinterpret_cast<Instance*>(This)->owner->Record("apply");
  return EFI_SUCCESS;
}

}  // namespace emulator
