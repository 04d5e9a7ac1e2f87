// Placeholder for the console, device and boot-loop tasks: a platform with no console, device or boot option.
#include "core/console_device_tasks.h"

namespace bootmanager {

EFI_STATUS ConnectConsoles(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS ConnectDevices(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS ConnectDrivers(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS ProgressUpdate(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS BootNext(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS BootOrder(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS BootMenu(VOID*, UINT32) { return EFI_SUCCESS; }

void RecoveryStep() {}

}  // namespace bootmanager
