#include "lib/service_tables.h"

namespace bootmanager {

EFI_SYSTEM_TABLE* gST;
EFI_BOOT_SERVICES* gBS;
EFI_RUNTIME_SERVICES* gRT;
DXE_SERVICES* gDS;

void InitializeServiceTables(EFI_HANDLE, EFI_SYSTEM_TABLE* systemTable) {
  gST = systemTable;
  gBS = systemTable->BootServices;
  gRT = systemTable->RuntimeServices;
  VOID* dxeServices = nullptr;
  FindConfigurationTable(&DXE_SERVICES_TABLE_GUID, &dxeServices);
  gDS = static_cast<DXE_SERVICES*>(dxeServices);
}

EFI_STATUS FindConfigurationTable(const EFI_GUID* guid, VOID** table) {
  *table = nullptr;
  if (gST == nullptr || gST->ConfigurationTable == nullptr) return EFI_NOT_FOUND;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
    if (gST->ConfigurationTable[i].VendorGuid == *guid) {
      *table = gST->ConfigurationTable[i].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Kept out of line, so that each lookup is one direct call instead of a load
// of the boot services and an indirect call.
__attribute__((noinline)) EFI_STATUS LocateInterface(const EFI_GUID* protocol, VOID** interface) {
  return gBS->LocateProtocol(protocol, nullptr, interface);
}

// Kept out of line for the same reason as LocateInterface.
__attribute__((noinline)) EFI_STATUS LocateHandlesByProtocol(const EFI_GUID* protocol, UINTN* count,
                                                             EFI_HANDLE** handles) {
  return gBS->LocateHandleBuffer(ByProtocol, protocol, nullptr, count, handles);
}

}  // namespace bootmanager
