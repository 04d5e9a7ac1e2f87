// The service tables of this image, kept once at entry and read everywhere.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;
extern DXE_SERVICES* gDS;  // null when the platform publishes no DXE services table

// Keeps the system table, its boot and runtime services and the DXE services
// table found in the configuration table.
void InitializeServiceTables(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable);

// Stores the pointer of the first configuration-table entry with `guid`;
// stores null and returns EFI_NOT_FOUND when there is none.
EFI_STATUS FindConfigurationTable(const EFI_GUID* guid, VOID** table);

// LocateProtocol of the first interface of `protocol` (no registration).
EFI_STATUS LocateInterface(const EFI_GUID* protocol, VOID** interface);

// LocateHandleBuffer(ByProtocol, protocol): the handles that carry
// `protocol`, in a new buffer that the caller frees, and their number.
EFI_STATUS LocateHandlesByProtocol(const EFI_GUID* protocol, UINTN* count, EFI_HANDLE** handles);

}  // namespace bootmanager
