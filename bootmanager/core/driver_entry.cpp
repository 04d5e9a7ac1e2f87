// The PE entry point of BootManagerDriver: prepares the boot-manager
// variables and installs the BDS architectural protocol, whose Entry the DXE
// core calls once every driver has been dispatched.
#include "core/bds_entry.h"
#include "lib/console_print.h"
#include "lib/service_tables.h"

namespace bootmanager {

constinit EFI_HANDLE mBdsHandle = nullptr;
constinit EFI_BDS_ARCH_PROTOCOL mBds = {BdsArchEntry};

}  // namespace bootmanager

extern "C" EFI_STATUS EFIAPI BootManagerDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace bootmanager;
  InitializeServiceTables(ImageHandle, SystemTable);
  ConsolePrint(u"Boot Manager\n");

  const EFI_STATUS status = InitializeBdsVariables(ImageHandle, SystemTable);
  if (EFI_ERROR(status)) return status;

  mBdsHandle = ImageHandle;
  return gBS->InstallProtocolInterface(&mBdsHandle, &EFI_BDS_ARCH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &mBds);
}
