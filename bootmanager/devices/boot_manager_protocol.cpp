// The protocol instance and the members that boot.
#include "devices/boot_manager_protocol.h"

#include "boot/boot_device_path.h"
#include "boot/boot_load_option.h"
#include "boot/uefi_boot.h"
#include "core/bds_entry.h"
#include "devices/device_class.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"

namespace bootmanager {
namespace {

// Tested as a single bit, so other bits in Flags do not affect the choice.
constexpr UINT8 kLaunchAsApplication = 0x01;

// Initialized by position: the entries must stay in the order of the protocol structure's members,
// after its size.
constinit BOOT_MANAGER_PROTOCOL mBootManagerProtocol = {
    sizeof(BOOT_MANAGER_PROTOCOL), manager::BootOption,           manager::BootDevicePath,
    manager::GetBootOrderVariableNames, manager::GetBootList,    manager::SetBootOrder,
    manager::GetAllLoadOptions,  manager::GetLoadOption,         manager::GetDefaultLoadOption,
    manager::SetLoadOption,      manager::GetAllHotkeys,         manager::GetHotkey,
    manager::SetHotkey,          manager::GetDeviceClassGuid,
};

}  // namespace

// The handle is passed by address because the firmware creates one if it is null. The final null
// ends the variable argument list.
EFI_STATUS InstallBootManagerProtocol() {
  return gBS->InstallMultipleProtocolInterfaces(&mBdsHandle, &BOOT_MANAGER_PROTOCOL_GUID, &mBootManagerProtocol,
                                                nullptr);
}

namespace manager {

// An option whose CRC cannot be obtained is not booted, and that error is returned.
EFI_STATUS EFIAPI BootOption(UINT16 OptionNumber) {
  UINT32 crc = 0;
  EFI_STATUS status = GetBootOptionCrc(OptionNumber, &crc);
  if (EFI_ERROR(status)) return status;
  return BootLoadOption(OptionNumber, crc);
}

// The application route drops OptionNumber; the boot route passes it on.
EFI_STATUS EFIAPI BootDevicePath(EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* LoadOptions,
                                 UINT32 LoadOptionsSize, UINT8 Flags) {
  if (DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  if ((Flags & kLaunchAsApplication) != 0) return LaunchApplication(DevicePath, LoadOptions, LoadOptionsSize);
  return BootDevicePathList(DevicePath, 1, OptionNumber, LoadOptions, LoadOptionsSize);
}

EFI_STATUS EFIAPI GetDeviceClassGuid(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_GUID** Guid) {
  // The qualifier is essential: unqualified, the name would find this function and call it
  // endlessly.
  return bootmanager::GetDeviceClassGuid(DevicePath, Guid);
}

}  // namespace manager
}  // namespace bootmanager
