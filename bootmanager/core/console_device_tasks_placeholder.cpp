// Placeholder for the console tasks: a platform with no console to connect and no progress to draw.
#include "core/console_device_tasks.h"

namespace bootmanager {

EFI_STATUS ConnectConsoles(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS ProgressUpdate(VOID*, UINT32) { return EFI_SUCCESS; }

}  // namespace bootmanager
