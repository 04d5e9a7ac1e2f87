// Placeholder for the boot manager protocol: nothing is published for setup programs yet.
#include "devices/boot_manager_protocol.h"

namespace bootmanager {

EFI_STATUS InstallBootManagerProtocol() { return EFI_UNSUPPORTED; }

}  // namespace bootmanager
