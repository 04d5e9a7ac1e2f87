#include "tests/support/emulated_platform.h"

#include "core/bds_entry.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/runtime/crc32.h"
#include "protocols/image_package_display.h"
#include "protocols/key_name.h"
#include "uefi/protocols/device_path_text.h"
#include "uefi/protocols/hii_database.h"
#include "uefi/protocols/hii_image.h"
#include "uefi/protocols/hii_string.h"

namespace test_support {
namespace {

// What the platform services hand to the driver is pool the driver frees
// with FreePool.
void* Pool(UINTN size) {
  VOID* buffer = nullptr;
  if (EFI_ERROR(FakeBootServices::Current().AllocatePool(EfiBootServicesData, size, &buffer))) return nullptr;
  return buffer;
}

EFI_STATUS EFIAPI CalculateCrc32(const VOID* data, UINTN size, UINT32* crc) {
  if (data == nullptr || size == 0 || crc == nullptr) return EFI_INVALID_PARAMETER;
  *crc = emulator::Crc32(data, size);
  return EFI_SUCCESS;
}

// "PlatformLang" of the store, "en-US" while there is none.
std::string PlatformLanguage(const emulator::VariableStore& store) {
  const emulator::Variable* lang = store.Find(u"PlatformLang", EFI_GLOBAL_VARIABLE_GUID);
  if (lang == nullptr) return "en-US";
  std::string tag(lang->data.begin(), lang->data.end());
  return tag.substr(0, tag.find('\0'));
}

}  // namespace

EmulatedPlatform::EmulatedPlatform()
    : hii_strings_(hii_database_, [this] { return PlatformLanguage(base_.Variables()); }),
      hii_images_(hii_database_, Pool),
      key_names_(Pool),
      image_display_(hii_database_, hii_images_) {
  base_.Boot().Table()->CalculateCrc32 = CalculateCrc32;
  emulator::SetDevicePathTextAllocator(Pool);
  bootmanager::mImageHandle = base_.Boot().NewHandle();
}

EmulatedPlatform::~EmulatedPlatform() { emulator::SetDevicePathTextAllocator(nullptr); }

void EmulatedPlatform::InstallDevicePathText() {
  base_.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, emulator::DevicePathFromTextProtocol());
  base_.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, emulator::DevicePathToTextProtocol());
}

void EmulatedPlatform::InstallHii() {
  base_.InstallProtocol(EFI_HII_DATABASE_PROTOCOL_GUID, hii_database_.Protocol());
  base_.InstallProtocol(EFI_HII_STRING_PROTOCOL_GUID, hii_strings_.Protocol());
  base_.InstallProtocol(EFI_HII_IMAGE_PROTOCOL_GUID, hii_images_.Protocol());
}

void EmulatedPlatform::InstallKeyNames() { base_.InstallProtocol(KEY_NAME_PROTOCOL_GUID, key_names_.Protocol()); }

void EmulatedPlatform::InstallImagePackageDisplay() {
  base_.InstallProtocol(IMAGE_PACKAGE_DISPLAY_PROTOCOL_GUID, image_display_.Protocol());
}

void EmulatedPlatform::InstallAll() {
  InstallDevicePathText();
  InstallHii();
  InstallKeyNames();
  InstallImagePackageDisplay();
}

}  // namespace test_support
