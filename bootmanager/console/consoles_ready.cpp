// The consoles-ready signal for drivers that wait for the consoles.
#include "protocols/consoles_ready.h"

#include "console/console_variables.h"
#include "lib/service_tables.h"

namespace bootmanager {

void SignalConsolesReady() {
  EFI_HANDLE handle = nullptr;
  gBS->InstallProtocolInterface(&handle, &CONSOLES_READY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, nullptr);
}

}  // namespace bootmanager
