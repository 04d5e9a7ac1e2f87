#include "boot/uefi_boot.h"

#include "boot/prepare_to_boot.h"
#include "core/bds_entry.h"
#include "core/end_of_dxe.h"
#include "devices/device_connection.h"
#include "devices/device_matching.h"
#include "devices/platform_boot_configuration.h"
#include "lib/device_path.h"
#include "lib/performance_measurement.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "protocols/boot_return.h"
#include "uefi/framework/firmware_volume.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/protocols/pxe_base_code.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

constexpr CHAR16 kUefiBootModule[] = u"UefiBoot";

// A measured step of the UEFI boot path.
class Measured {
 public:
  Measured(const CHAR16* token, const CHAR16* module = kUefiBootModule) : token_(token), module_(module) {
    StartMeasurement(nullptr, token_, module_, 0);
  }
  ~Measured() { EndMeasurement(nullptr, token_, module_, 0); }
  Measured(const Measured&) = delete;
  Measured& operator=(const Measured&) = delete;

 private:
  const CHAR16* token_;
  const CHAR16* module_;
};

bool HandleHas(EFI_HANDLE handle, const EFI_GUID& protocol) {
  return !EFI_ERROR(gBS->OpenProtocol(handle, &protocol, nullptr, mImageHandle, nullptr,
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
}

// What to load when the path ends at a block device that has no file system
// yet: connect it again with recursion, then take the default file of its
// first child that has a file system.
EFI_STATUS FileOfRawBlockDevice(EFI_HANDLE handle, EFI_DEVICE_PATH_PROTOCOL** fullPath) {
  EFI_STATUS status = gBS->DisconnectController(handle, nullptr, nullptr);
  if (EFI_ERROR(status)) return status;
  status = gBS->ConnectController(handle, nullptr, nullptr, true);
  if (EFI_ERROR(status)) return status;
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> children;
  status = GetChildHandles(handle, &count, children.Out());
  if (EFI_ERROR(status)) return status;
  for (UINTN i = 0; i < count; ++i) {
    if (!HandleHas(children.Get()[i], EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID)) continue;
    *fullPath = AppendFilePathNode(children.Get()[i], kRemovableMediaBootFile);
    break;
  }
  return EFI_SUCCESS;
}

// Where an image can come from on the device at the end of a path, in the
// order they are tried: each is tested, then the path is made, each step
// measured under its own token.
struct IMAGE_SOURCE {
  const CHAR16* TestToken;
  const EFI_GUID* Protocol;
  const EFI_GUID* Alternative;  // also accepted; null when there is none
  const CHAR16* PathToken;
};
constexpr IMAGE_SOURCE kImageSources[] = {
    // Firmware that carries only the PI volume protocol is served the same.
    {u"OpenProtocol:FWVolume", &EFI_FIRMWARE_VOLUME_PROTOCOL_GUID, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID,
     u"EfiDuplicateDevicePath"},
    {u"EfiSimpleFileSystem", &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, u"FinishDevicePath"},
    {u"OpenLoadFileProtocol", &EFI_LOAD_FILE_PROTOCOL_GUID, nullptr, u"DuplicateDevicePath"},
};

// The full path of the image to load from the device `handle` at the end of
// the connected part of `path`; *removableDefault tells whether it is the
// removable-media default file.
EFI_STATUS FindImagePath(const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE handle,
                         const EFI_DEVICE_PATH_PROTOCOL* remaining, EFI_DEVICE_PATH_PROTOCOL** fullPath,
                         bool* removableDefault) {
  *fullPath = nullptr;
  *removableDefault = false;
  for (const IMAGE_SOURCE& source : kImageSources) {
    bool found;
    {
      Measured step(source.TestToken);
      found = HandleHas(handle, *source.Protocol) ||
              (source.Alternative != nullptr && HandleHas(handle, *source.Alternative));
    }
    if (!found) continue;
    Measured step(source.PathToken);
    // A path that stops at a file system's volume boots its default file.
    if (source.Protocol == &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID && remaining != nullptr &&
        (remaining->Type & 0x7F) == END_DEVICE_PATH_TYPE) {
      *fullPath = AppendFilePathNode(handle, kRemovableMediaBootFile);
      *removableDefault = true;
    } else {
      *fullPath = DuplicateDevicePath(path);
    }
    return EFI_SUCCESS;
  }
  Measured step(u"LoadFileCheck");
  EFI_STATUS status = gBS->OpenProtocol(handle, &EFI_BLOCK_IO_PROTOCOL_GUID, nullptr, mImageHandle, nullptr,
                                        EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  status = FileOfRawBlockDevice(handle, fullPath);
  *removableDefault = *fullPath != nullptr;
  return status;
}

void SetLoadOptions(EFI_HANDLE image, VOID* optionalData, UINT32 optionalDataSize) {
  if (optionalDataSize == 0) return;
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface))) return;
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
  loaded->LoadOptionsSize = optionalDataSize;
  loaded->LoadOptions = optionalData;
}

// A network boot leaves the PXE base code running; stop it so the next
// attempt finds the card free.
void StopPxe(EFI_HANDLE handle) {
  VOID* interface = nullptr;
  EFI_STATUS status = gBS->OpenProtocol(handle, &EFI_PXE_BASE_CODE_PROTOCOL_GUID, &interface, mImageHandle, handle,
                                        EFI_OPEN_PROTOCOL_EXCLUSIVE);
  if ((!EFI_ERROR(status) || status == EFI_ALREADY_STARTED) && interface != nullptr) {
    auto* pxe = static_cast<EFI_PXE_BASE_CODE_PROTOCOL*>(interface);
    pxe->Stop(pxe);
  }
  // An exclusive open kept would lock the card's own drivers out of the next attempt.
  if (!EFI_ERROR(status)) gBS->CloseProtocol(handle, &EFI_PXE_BASE_CODE_PROTOCOL_GUID, mImageHandle, handle);
}

}  // namespace

EFI_STATUS UefiBoot(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, UINT16 OptionNumber, VOID* OptionalData,
                    UINT32 OptionalDataSize) {
  auto* path = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath);
  EFI_HANDLE handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  {
    Measured step(u"ConnectDevicePath");
    ConnectDevicePath(path, &handle, &remaining);
  }
  if (handle == nullptr) return EFI_NOT_FOUND;

  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> fullPath;
  bool removableDefault = false;
  EFI_STATUS status = FindImagePath(DevicePath, handle, remaining, fullPath.Out(), &removableDefault);
  if (EFI_ERROR(status)) return status;
  if (!fullPath) return EFI_NOT_FOUND;

  // An image from outside the firmware volumes is third-party code: the
  // platform defers it until the DXE phase is closed.
  if (!HandleHas(handle, EFI_FIRMWARE_VOLUME_PROTOCOL_GUID) && !HandleHas(handle, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID))
    SignalEndOfDxe();
  EFI_HANDLE image = nullptr;
  {
    Measured step(u"LoadImage");
    if (removableDefault) {
      EFI_DEVICE_PATH_PROTOCOL* cursor = fullPath.Get();
      gBS->LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &cursor, &handle);
    }
    status = gBS->LoadImage(true, mImageHandle, fullPath.Get(), nullptr, 0, &image);
  }
  if (EFI_ERROR(status)) return status;
  SetLoadOptions(image, OptionalData, OptionalDataSize);

  EFI_TPL oldTpl;
  {
    Measured step(u"SetTpl");
    oldTpl = SetTpl(TPL_APPLICATION);
  }
  {
    Measured step(u"PrepareToBoot");
    PrepareToBoot(OptionNumber);
  }
  if (IsFastBoot() == 0 && gST->ConOut != nullptr) gST->ConOut->ClearScreen(gST->ConOut);
  StartMeasurement(nullptr, u"UefiBoot:StartImage", kBootManagerModule, 0);
  EndMeasurement(nullptr, u"UefiBoot:StartImage", kBootManagerModule, 0);
  EndMeasurement(nullptr, u"BDS", nullptr, 0);

  status = gBS->StartImage(image, nullptr, nullptr);

  StopPxe(handle);
  AnnounceBootReturn(BOOT_RETURN_TYPE_UEFI);
  if (gST->ConOut != nullptr) {
    gST->ConOut->OutputString(gST->ConOut, u"  ");
    gST->ConOut->ClearScreen(gST->ConOut);
  }
  StartMeasurement(nullptr, u"BDS", nullptr, 0);
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  DeleteBootCurrentAndState();
  SetTpl(oldTpl);
  return status;
}

EFI_STATUS LaunchApplication(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* OptionalData,
                             UINT32 OptionalDataSize) {
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path(ExpandOrDuplicateDevicePath(DevicePath));
  if (!path) return EFI_OUT_OF_RESOURCES;
  EFI_HANDLE handle = nullptr;
  ConnectDevicePath(path.Get(), &handle, nullptr);

  EFI_HANDLE image = nullptr;
  EFI_STATUS status = gBS->LoadImage(true, mImageHandle, path.Get(), nullptr, 0, &image);
  if (EFI_ERROR(status)) return status;
  SetLoadOptions(image, OptionalData, OptionalDataSize);
  {
    Measured step(u"ShowErrLogMsgScreen", u"PrepareToBoot");
    ShowErrorLogScreen();
  }
  EFI_TPL oldTpl = SetTpl(TPL_APPLICATION);
  EndMeasurement(nullptr, u"BDS", nullptr, 0);
  status = gBS->StartImage(image, nullptr, nullptr);
  StartMeasurement(nullptr, u"BDS", nullptr, 0);
  SetTpl(oldTpl);
  return status;
}

}  // namespace bootmanager
