// The PE entry point of BootManagerDriver.
//
// For now the entry keeps the service tables and reports success; the BDS
// architectural protocol is installed here once the BDS core lands.
#include "lib/service_tables.h"

extern "C" EFI_STATUS EFIAPI BootManagerDriverEntry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable) {
  bootmanager::InitializeServiceTables(imageHandle, systemTable);
  return EFI_SUCCESS;
}
