// The boot-manager variables prepared when the driver is loaded.
#include "core/bds_entry.h"
#include "core/os_indications.h"
#include "lib/hob_list.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"
#include "uefi/protocols/loaded_image.h"

namespace bootmanager {

constinit EFI_HANDLE mImageHandle = nullptr;
constinit EFI_HANDLE mFvDeviceHandle = nullptr;
constinit UINT16 mTimeout = 0;
constinit UINT32 mBootMode = 0;

namespace {

constexpr UINT32 kBootModeMask = 0x3F;

void InitializeTimeout() {
  UINTN size = 0;
  PoolBuffer<VOID> value;
  // Only a value of exactly two bytes is a timeout; anything else is
  // replaced by the default.
  const EFI_STATUS status = ReadGlobalVariable(u"Timeout", nullptr, &size, value.Out());
  if (!EFI_ERROR(status) && size == sizeof(UINT16)) {
    __builtin_memcpy(&mTimeout, value.Get(), sizeof(UINT16));
    return;
  }
  mTimeout = kDefaultTimeout;
  // A value that could not be read (no pool for it) may be a good one: only
  // a missing value or one of the wrong size is written over.
  if (status == EFI_NOT_FOUND || !EFI_ERROR(status))
    WriteGlobalVariable(u"Timeout", kNonVolatileVariable, sizeof(mTimeout), &mTimeout);
}

UINT32 BootModeOfThisBoot() {
  VOID* hobList = nullptr;
  UINT32 mode = 0;
  if (!EFI_ERROR(FindConfigurationTable(&EFI_HOB_LIST_GUID, &hobList)))
    if (EFI_ERROR(BootModeFromHandoffHob(hobList, &mode))) mode = 0;
  return mode & kBootModeMask;
}

// Writes `value` (with its terminator) unless the variable exists.
void WriteWhenAbsent(const CHAR16* name, UINT32 attributes, const CHAR8* value, UINTN size) {
  if (ReadGlobalVariable(name, nullptr, nullptr, nullptr) == EFI_NOT_FOUND)
    WriteGlobalVariable(name, attributes, size, value);
}

}  // namespace

EFI_STATUS InitializeBdsVariables(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE*) {
  mImageHandle = ImageHandle;
  VOID* loadedImage = nullptr;
  if (!EFI_ERROR(gBS->OpenProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &loadedImage, nullptr,
                                   nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) &&
      loadedImage != nullptr)
    mFvDeviceHandle = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(loadedImage)->DeviceHandle;

  InitializeTimeout();

  // Rewritten on every boot so that it always describes this boot manager.
  WriteGlobalVariable(u"BootOptionSupport", kVolatileVariable, 0, nullptr);
  WriteGlobalVariable(u"BootOptionSupport", kVolatileVariable, sizeof(kBootOptionSupport),
                      &kBootOptionSupport);
  PublishOsIndicationsSupported();

  mBootMode = BootModeOfThisBoot();

  WriteWhenAbsent(u"PlatformLangCodes", kVolatileVariable, kDefaultPlatformLangCodes,
                  sizeof(kDefaultPlatformLangCodes));
  WriteWhenAbsent(u"PlatformLang", kNonVolatileVariable, kDefaultPlatformLang, sizeof(kDefaultPlatformLang));
  return EFI_SUCCESS;
}

}  // namespace bootmanager
