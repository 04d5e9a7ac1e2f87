// Placeholder for device connection: a platform with no PCI root bridge and no preferred driver.
#include "devices/device_connection.h"

namespace bootmanager {

EFI_STATUS ConnectAllPciDevices() { return EFI_NOT_FOUND; }

EFI_STATUS AddPreferredDrivers() { return EFI_NOT_FOUND; }

EFI_STATUS ConnectDevicePath(EFI_DEVICE_PATH_PROTOCOL*, EFI_HANDLE*, EFI_DEVICE_PATH_PROTOCOL**) {
  return EFI_NOT_FOUND;
}

EFI_STATUS ConnectDevicePathList(const CONNECT_LIST_ENTRY*) { return EFI_SUCCESS; }

}  // namespace bootmanager
