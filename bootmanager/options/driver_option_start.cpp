// Starting the image of a Driver#### option.
#include "core/bds_entry.h"
#include "devices/device_connection.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"
#include "uefi/protocols/loaded_image.h"

namespace bootmanager {

EFI_STATUS StartDriverOptionImage(UINT16 number, UINT32 crc) {
  LoadOptionRecord* option = nullptr;
  if (EFI_ERROR(FindDriverOption(number, &option))) return EFI_NOT_FOUND;
  // The caller saw one version of the option; a rewritten one is refused
  // before anything is connected or loaded.
  if (option->ImageCrc != crc) return EFI_CRC_ERROR;

  EFI_HANDLE reached = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  ConnectDevicePath(option->FilePath, &reached, &remaining);

  EFI_HANDLE image = nullptr;
  EFI_STATUS status = gBS->LoadImage(true, mImageHandle, option->FilePath, nullptr, 0, &image);
  if (EFI_ERROR(status)) return status;
  if (option->OptionalDataSize != 0) {
    VOID* interface = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) {
      auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
      loaded->LoadOptionsSize = option->OptionalDataSize;
      loaded->LoadOptions = option->OptionalData;
    }
  }
  return gBS->StartImage(image, nullptr, nullptr);
}

}  // namespace bootmanager
