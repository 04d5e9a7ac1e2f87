/*
 * Keeps the firmware's table pointers in globals for the rest of the driver.
 * InitializeServiceTables must run before gBS or gRT is used; mLoadedImage is filled separately by
 * the entry point.
 */
#include "service_tables.h"

namespace platformdata {

EFI_HANDLE gImageHandle;
EFI_SYSTEM_TABLE* gST;
EFI_BOOT_SERVICES* gBS;
EFI_RUNTIME_SERVICES* gRT;
EFI_LOADED_IMAGE_PROTOCOL* mLoadedImage;

// systemTable is dereferenced at once, so it must not be null.
void InitializeServiceTables(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable) {
  gImageHandle = imageHandle;
  gST = systemTable;
  gBS = systemTable->BootServices;
  gRT = systemTable->RuntimeServices;
}

VOID* FindConfigurationTable(const EFI_GUID& guid) {
  if (gST == nullptr || gST->ConfigurationTable == nullptr) return nullptr;
  for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i)
    if (gST->ConfigurationTable[i].VendorGuid == guid) return gST->ConfigurationTable[i].VendorTable;
  return nullptr;
}

}  // namespace platformdata
