// The PE entry point of PlatformDataDriver.
#include "acpi/acpi_updates.h"
#include "platform_data_init.h"
#include "service_tables.h"
#include "start_failure.h"

extern "C" EFI_STATUS EFIAPI PlatformDataDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace platformdata;
  InitializeServiceTables(ImageHandle, SystemTable);
  VOID* loadedImage = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &loadedImage)))
    return EFI_UNSUPPORTED;
  mLoadedImage = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(loadedImage);
  const EFI_STATUS status = PlatformDataInit();
  if (status == EFI_SUCCESS) return EFI_SUCCESS;
  // Once the ACPI support calls into this image (and the events and the GNVS
  // protocol it built point into it), unloading would leave them running
  // freed code: the failure is reported and the driver stays with what it
  // built.
  if (AcpiUpdatesRegistered()) {
    ReportStartFailure(status);
    return EFI_SUCCESS;
  }
  // Leave the image with the failure; Exit returns only when it could not unload.
  gBS->Exit(ImageHandle, status, 0, nullptr);
  return status;
}
