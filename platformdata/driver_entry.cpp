// The PE entry point of PlatformDataDriver.
#include "platform_data_init.h"
#include "service_tables.h"

extern "C" EFI_STATUS EFIAPI PlatformDataDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace platformdata;
  InitializeServiceTables(ImageHandle, SystemTable);
  VOID* loadedImage = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &loadedImage)))
    return EFI_UNSUPPORTED;
  mLoadedImage = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(loadedImage);
  const EFI_STATUS status = PlatformDataInit();
  if (status == EFI_SUCCESS) return EFI_SUCCESS;
  // Leave the image with the failure; Exit returns only when it could not unload.
  gBS->Exit(ImageHandle, status, 0, nullptr);
  return status;
}
