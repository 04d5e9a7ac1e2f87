#include "boot/boot_load_option.h"

#include "boot/boot_device_path.h"
#include "boot/uefi_boot.h"
#include "devices/boot_option_providers.h"
#include "lib/device_path.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"

namespace bootmanager {
namespace {

// The option's paths in their stored form: the packed list inside the
// variable image, each path ending in an entire end. (A record made from a
// multi-instance path keeps that path in FilePath; its image holds the
// packed list that PathCount counts.)
const EFI_DEVICE_PATH_PROTOCOL* StoredPathList(const LoadOptionRecord* option) {
  const UINTN offset = EFI_LOAD_OPTION_HEADER_SIZE + option->DescriptionSize;
  if (option->Image == nullptr || offset > option->ImageSize ||
      option->FilePathListLength > option->ImageSize - offset)
    return nullptr;
  const auto* list =
      reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(static_cast<const UINT8*>(option->Image) + offset);
  // Every counted path must lie inside the list, so that the walk never leaves it.
  if (PackedDevicePathsSize(list, option->PathCount, option->FilePathListLength) == 0) return nullptr;
  return list;
}

}  // namespace

EFI_STATUS BootLoadOption(UINT16 OptionNumber, UINT32 Crc) {
  LoadOptionRecord* option = nullptr;
  if (EFI_ERROR(FindBootOption(OptionNumber, &option)) || option == nullptr) return EFI_NOT_FOUND;
  if (option->ImageCrc != Crc) return EFI_CRC_ERROR;
  const EFI_DEVICE_PATH_PROTOCOL* paths = StoredPathList(option);
  if (paths == nullptr) return EFI_INVALID_PARAMETER;

  if ((option->Attributes & LOAD_OPTION_CATEGORY) == LOAD_OPTION_CATEGORY_APP) {
    UINTN milliseconds = 0;
    if (!EFI_ERROR(GetUsbSettleDelay(&milliseconds)) && milliseconds != 0) gBS->Stall(milliseconds * 1000);
    return LaunchApplication(paths, option->OptionalData, option->OptionalDataSize);
  }
  return BootDevicePathList(paths, option->PathCount, OptionNumber, option->OptionalData, option->OptionalDataSize);
}

}  // namespace bootmanager
