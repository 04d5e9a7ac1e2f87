// The service tables and image of this driver, kept once at entry.
#pragma once

#include "uefi/uefi.h"
#include "uefi/protocols/loaded_image.h"

namespace platformdata {

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;
extern EFI_LOADED_IMAGE_PROTOCOL* mLoadedImage;

void InitializeServiceTables(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable);

// The first configuration-table entry with `guid`, or null.
VOID* FindConfigurationTable(const EFI_GUID& guid);

}  // namespace platformdata
