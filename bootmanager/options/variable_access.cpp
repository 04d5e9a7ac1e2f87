#include "options/variable_access.h"

#include "lib/pool_buffer.h"
#include "lib/service_tables.h"

namespace bootmanager {

EFI_STATUS ReadVariable(const CHAR16* name, const EFI_GUID* vendorGuid, UINT32* attributes, UINTN* size,
                        VOID** data) {
  if (attributes != nullptr) *attributes = 0;
  if (size != nullptr) *size = 0;
  if (data != nullptr) *data = nullptr;

  UINT32 foundAttributes = 0;
  UINTN foundSize = 0;
  EFI_STATUS status = gRT->GetVariable(name, vendorGuid, &foundAttributes, &foundSize, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return status;

  PoolBuffer<VOID> value;
  status = gBS->AllocatePool(EfiBootServicesData, foundSize, value.Out());
  if (EFI_ERROR(status)) return status;
  status = gRT->GetVariable(name, vendorGuid, &foundAttributes, &foundSize, value.Get());
  // A failed read leaves the out arguments zeroed, and the buffer is freed
  // here on every path where it is not handed out.
  if (EFI_ERROR(status)) return status;
  if (attributes != nullptr) *attributes = foundAttributes;
  if (size != nullptr) *size = foundSize;
  if (data != nullptr) *data = value.Release();
  return status;
}

EFI_STATUS ReadGlobalVariable(const CHAR16* name, UINT32* attributes, UINTN* size, VOID** data) {
  return ReadVariable(name, &EFI_GLOBAL_VARIABLE_GUID, attributes, size, data);
}

VOID* ReadVariableBuffer(const CHAR16* name, const EFI_GUID* vendorGuid, UINTN* size) {
  UINTN foundSize = 0;
  if (gRT->GetVariable(name, vendorGuid, nullptr, &foundSize, nullptr) != EFI_BUFFER_TOO_SMALL) {
    if (size != nullptr) *size = foundSize;
    return nullptr;
  }
  VOID* value = AllocateZeroBootPool(foundSize);
  if (value == nullptr) return nullptr;
  if (EFI_ERROR(gRT->GetVariable(name, vendorGuid, nullptr, &foundSize, value))) foundSize = 0;
  if (size != nullptr) *size = foundSize;
  return value;
}

// Kept out of line, as every variable write goes through it: a call is
// shorter than loading the runtime services for the indirect call.
__attribute__((noinline)) EFI_STATUS WriteVariable(const CHAR16* name, const EFI_GUID* vendorGuid,
                                                   UINT32 attributes, UINTN size, const VOID* data) {
  return gRT->SetVariable(name, vendorGuid, attributes, size, data);
}

EFI_STATUS WriteGlobalVariable(const CHAR16* name, UINT32 attributes, UINTN size, const VOID* data) {
  return WriteVariable(name, &EFI_GLOBAL_VARIABLE_GUID, attributes, size, data);
}

}  // namespace bootmanager
